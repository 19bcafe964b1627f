// Reads a program's application manifest as Windows does before it starts the program: opens an
// activation context from the program's manifest resource and asks it what the loader and the
// elevation check ask. "manifest_probe OUTPUT PROGRAM" writes the answers to OUTPUT, a line each:
//   identity: <the assembly identity, encoded as Windows encodes it>
//   run level: <ACTCTX_REQUESTED_RUN_LEVEL>
//   ui access: <0 or 1>
//   os: <GUID of a supportedOS entry>          (one line per entry, in the manifest's order)
//   element: <type> <GUID>                     (any other compatibility entry)
// It exits with 0, or with 2 when the context cannot be made and 3 when a query fails.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows 10 1903 and later give each compatibility entry a MaxVersionTested field that the
// toolchain's headers do not have yet; the size of the answer tells which layout came.
struct CompatibilityElementWithMaxVersion {
    GUID Id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
    ULONGLONG MaxVersionTested;
};
struct CompatibilityInformationWithMaxVersion {
    DWORD ElementCount;
    CompatibilityElementWithMaxVersion Elements[1];
};

std::string GuidText(const GUID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

std::string Narrow(const wchar_t* text) {
    std::string result;
    for (; text != nullptr && *text != L'\0'; ++text) {
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return result;
}

// Asks the context one question; the answer's bytes, or false when the query fails.
bool Query(HANDLE context, ULONG question, DWORD* subject, std::vector<BYTE>& answer) {
    SIZE_T size = 0;
    QueryActCtxW(0, context, subject, question, nullptr, 0, &size);
    answer.assign(size, 0);
    return size != 0 &&
           QueryActCtxW(0, context, subject, question, answer.data(), size, &size) != FALSE;
}

template <typename Element>
void WriteElements(std::string& out, const BYTE* first, DWORD count) {
    for (DWORD index = 0; index < count; ++index) {
        Element element;
        std::memcpy(&element, first + index * sizeof(Element), sizeof element);
        if (element.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) {
            out += "os: " + GuidText(element.Id) + "\n";
        } else {
            out += "element: " + std::to_string(element.Type) + " " + GuidText(element.Id) + "\n";
        }
    }
}

int Probe(const char* program, std::string& out) {
    ACTCTXA request;
    std::memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxA(&request);
    if (context == INVALID_HANDLE_VALUE) {
        out += "no activation context: error " + std::to_string(GetLastError()) + "\n";
        return 2;
    }
    int code = 0;
    std::vector<BYTE> answer;
    DWORD firstAssembly = 1;
    if (Query(context, AssemblyDetailedInformationInActivationContext, &firstAssembly, answer)) {
        ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION assembly;
        std::memcpy(&assembly, answer.data(), sizeof assembly);
        out += "identity: " + Narrow(assembly.lpAssemblyEncodedAssemblyIdentity) + "\n";
    } else {
        code = 3;
    }
    if (Query(context, RunlevelInformationInActivationContext, nullptr, answer)) {
        ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
        std::memcpy(&level, answer.data(), sizeof level);
        out += "run level: " + std::to_string(level.RunLevel) + "\n";
        out += "ui access: " + std::to_string(level.UiAccess) + "\n";
    } else {
        code = 3;
    }
    if (Query(context, CompatibilityInformationInActivationContext, nullptr, answer)) {
        DWORD count = 0;
        std::memcpy(&count, answer.data(), sizeof count);
        const std::size_t extendedStart =
            offsetof(CompatibilityInformationWithMaxVersion, Elements);
        const std::size_t plainStart = offsetof(ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION,
                                                Elements);
        if (answer.size() == extendedStart + count * sizeof(CompatibilityElementWithMaxVersion)) {
            WriteElements<CompatibilityElementWithMaxVersion>(out, answer.data() + extendedStart,
                                                              count);
        } else {
            WriteElements<COMPATIBILITY_CONTEXT_ELEMENT>(out, answer.data() + plainStart, count);
        }
    } else {
        code = 3;
    }
    ReleaseActCtx(context);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 1;
    std::string out;
    const int code = Probe(argv[2], out);
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 1;
    std::fputs(out.c_str(), file);
    std::fclose(file);
    return code;
}
