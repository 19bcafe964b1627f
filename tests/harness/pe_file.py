"""A small reader of the parts of a PE file that tell whether Windows will load it."""
import struct

# The optional header's magic: what width of program the file is.
PE32 = 0x10B
PE32_PLUS = 0x20B
# The machines of the file header.
MACHINE_I386 = 0x14C
MACHINE_AMD64 = 0x8664
# The subsystems of the optional header.
SUBSYSTEM_WINDOWS_GUI = 2
SUBSYSTEM_WINDOWS_CONSOLE = 3
# The size of the optional header before its data directories, by magic.
DIRECTORIES_AT = {PE32: 96, PE32_PLUS: 112}


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as file:
            self.data = file.read()
        (pe_offset,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        coff = pe_offset + 4
        (self.machine, section_count, self.time_stamp, self.symbol_table, self.symbol_count,
         optional_size, self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, coff)
        optional = coff + 20
        (self.magic,) = struct.unpack_from("<H", self.data, optional)
        (self.os_version, self.subsystem_version) = (
            struct.unpack_from("<HH", self.data, optional + 40),
            struct.unpack_from("<HH", self.data, optional + 48))
        (self.subsystem,) = struct.unpack_from("<H", self.data, optional + 68)
        directories = optional + DIRECTORIES_AT[self.magic]
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * index)
                            for index in range(16)]
        self.sections = []
        table = optional + optional_size
        for index in range(section_count):
            name, virtual_size, address, raw_size, raw_pointer = struct.unpack_from(
                "<8sIIII", self.data, table + 40 * index)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), address,
                                  max(virtual_size, raw_size), raw_pointer))

    def offset(self, rva):
        for _, address, size, raw_pointer in self.sections:
            if address <= rva < address + size:
                return rva - address + raw_pointer
        raise ValueError("address outside every section: %#x" % rva)

    def string_at(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        """{dll name: [function names]} from the import directory."""
        rva, _ = self.directories[1]
        result = {}
        if rva == 0:
            return result
        entry = self.offset(rva)
        thunk_size, ordinal_flag = (4, 1 << 31) if self.magic == PE32 else (8, 1 << 63)
        while True:
            lookup, _, _, name_rva, first_thunk = struct.unpack_from("<IIIII", self.data, entry)
            if name_rva == 0:
                break
            functions = []
            thunk = self.offset(lookup or first_thunk)
            while True:
                (value,) = struct.unpack_from("<I" if thunk_size == 4 else "<Q", self.data, thunk)
                if value == 0:
                    break
                functions.append("#%d" % (value & 0xFFFF) if value & ordinal_flag
                                 else self.string_at(value + 2))
                thunk += thunk_size
            result[self.string_at(name_rva)] = functions
            entry += 20
        return result

    def has_signature(self):
        """Whether an Authenticode signature is attached: the certificate table directory."""
        return self.directories[4] != (0, 0)

    def has_resources(self):
        return self.directories[2][0] != 0

    def resources(self, type_id):
        """{resource id: data} of one resource type, the first language of each; named entries
        are left out."""
        rva, _ = self.directories[2]
        if rva == 0:
            return {}
        root = self.offset(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for index in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * index)
                if not name & 1 << 31:
                    yield name, target

        def below(target):
            return root + (target & 0x7FFFFFFF)

        result = {}
        for kind, names in entries(root):
            if kind != type_id:
                continue
            for name, languages in entries(below(names)):
                _, leaf = next(entries(below(languages)))
                data_rva, size = struct.unpack_from("<II", self.data, below(leaf))
                start = self.offset(data_rva)
                result[name] = self.data[start:start + size]
        return result

    def version_strings(self):
        """The string values of the version resource, read from its UTF-16 text."""
        text = self.data.decode("utf-16-le", errors="ignore")
        values = {}
        for key in ("FileDescription", "ProductName", "FileVersion", "ProductVersion"):
            at = text.find(key + "\0")
            if at >= 0:
                start = at + len(key) + 1
                while start < len(text) and text[start] == "\0":
                    start += 1
                values[key] = text[start:text.find("\0", start)]
        return values
