"""A 32-bit Windows executable read as a file: its headers, sections,
symbols, imported DLLs and resources, with the PE layout parsed here, so
that the checks of what Windows reads from it need neither Wine nor the
toolchain."""
import struct

RT_BITMAP, RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 2, 3, 10, 14, 16, 24


class Image:
    """The parts of a PE file the checks read."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, self.symbol_table, self.symbols, optional_size, _ = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic != 0x10B:
            raise ValueError("not a 32-bit PE file")
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + 96
        self.imports_rva = struct.unpack_from("<I", data, directories + 8)[0]
        self.resources_rva = struct.unpack_from("<I", data, directories + 16)[0]
        self.sections = []
        self.section_headers = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            self.section_headers.append(at)
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def section_names(self):
        names = []
        strings = self.symbol_table + 18 * self.symbols   # the string table follows the symbols
        for at in self.section_headers:
            raw = self.data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            # Names longer than eight characters (.eh_frame, all of .debug_*)
            # are stored as "/offset" into the string table.
            if raw.startswith("/") and self.symbol_table:
                name_at = strings + int(raw[1:])
                raw = self.data[name_at:self.data.index(b"\0", name_at)].decode("ascii", "replace")
            names.append(raw)
        return names

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} lies in no section")

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        """{dll name in lower case: [imported function names]}, in the order
        the import table has them; a function imported by number is "#N"."""
        found = {}
        at = self.offset(self.imports_rva)
        while True:
            lookup_rva, _, _, name_rva, address_rva = struct.unpack_from("<IIIII", self.data, at)
            if name_rva == 0:
                return found
            functions = found.setdefault(self.c_string(name_rva).lower(), [])
            # The lookup table, or where a linker left none, the address table before binding.
            entry = self.offset(lookup_rva or address_rva)
            while True:
                thunk = struct.unpack_from("<I", self.data, entry)[0]
                if thunk == 0:
                    break
                # By number when the top bit is set; else the name after a two-byte hint.
                functions.append(f"#{thunk & 0xFFFF}" if thunk & 0x80000000 else self.c_string(thunk + 2))
                entry += 4
            at += 20

    def resources(self):
        """{(type, name): [bytes of each language]}, types and names as
        numbers or, when stored by name, strings."""
        found = {}
        if not self.resources_rva:
            return found
        base = self.offset(self.resources_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, types in entries(0):
            for name, names in entries(types & 0x7FFFFFFF):
                for _, leaf in entries(names & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    found.setdefault((kind, name), []).append(self.data[at:at + size])
        return found


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block, by key."""
    strings = {}

    def walk(at, end, depth):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                return
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if kind == 1 and depth == 3:
                value = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
                strings[key] = value
            children = (value_at + (2 * value_length if kind == 1 else value_length) + 3) & ~3
            walk(children, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(block), 0)
    return strings
