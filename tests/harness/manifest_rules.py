"""What launch.exe's application manifest must say, in the words Windows gives them, and the
rules that XP's and Server 2003's strict side-by-side loader adds."""
import xml.etree.ElementTree as ElementTree
import xml.parsers.expat

from pe_file import PE32

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
XML_DECLARATION = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

ASSEMBLY = "urn:schemas-microsoft-com:asm.v1"
# XP refuses trustInfo in asm.v1 ("the application configuration is incorrect").
TRUST_NAMESPACES = ("urn:schemas-microsoft-com:asm.v2", "urn:schemas-microsoft-com:asm.v3")
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"

# The supportedOS identifiers Windows defines, oldest first.
SUPPORTED_OS = {
    "Vista": "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
REQUIRE_ADMINISTRATOR = "requireAdministrator"
# The run level an activation context reports for it (ACTCTX_RUN_LEVEL_REQUIRE_ADMIN).
RUN_LEVEL_REQUIRE_ADMIN = "3"


def architecture(pe):
    """The processorArchitecture that a manifest of this PE file names."""
    return "x86" if pe.magic == PE32 else "amd64"


def namespace_declarations(text):
    """[(element name as written, [(attribute, namespace) for each declaration in its start
    tag])], in document order, from the raw start tags."""
    tags = []
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True

    def start(name, attributes):
        pairs = list(zip(attributes[::2], attributes[1::2]))
        tags.append((name, [(key, value) for key, value in pairs
                            if key == "xmlns" or key.startswith("xmlns:")]))

    parser.StartElementHandler = start
    parser.Parse(text, True)
    return tags


def elements(text):
    """[(("{namespace}name"), {attributes})] for every element, in document order."""
    return [(element.tag, dict(element.attrib))
            for element in ElementTree.fromstring(text).iter()]


def expected_elements(trust, identity_name, processor_architecture, version):
    """Every element the manifest holds and nothing else, with trustInfo in namespace trust."""
    return [
        ("{%s}assembly" % ASSEMBLY, {"manifestVersion": "1.0"}),
        ("{%s}assemblyIdentity" % ASSEMBLY,
         {"type": "win32", "name": identity_name,
          "processorArchitecture": processor_architecture, "version": version + ".0"}),
        ("{%s}trustInfo" % trust, {}),
        ("{%s}security" % trust, {}),
        ("{%s}requestedPrivileges" % trust, {}),
        ("{%s}requestedExecutionLevel" % trust,
         {"level": REQUIRE_ADMINISTRATOR, "uiAccess": "false"}),
        ("{%s}compatibility" % COMPATIBILITY, {}),
        ("{%s}application" % COMPATIBILITY, {}),
    ] + [("{%s}supportedOS" % COMPATIBILITY, {"Id": guid}) for guid in SUPPORTED_OS.values()]
