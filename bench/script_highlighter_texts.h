// Large realistic texts for the highlighter bench: Python, Cython declarations, YAML, Lua and
// Tcl/Tk, about 4 MB each.
#pragma once

#include <string>

namespace benchtexts {

// Five generators share one scheme: a fixed head, then whole numbered blocks until the text
// reaches this size, and for YAML and Lua a closing line. The size is tested before each block, so
// a text is never cut inside one and ends slightly above 4,194,304 bytes. The block number goes
// into names, strings and comments, so blocks differ while every call gives the same text. Each
// call builds a new string, so callers that time something should build it beforehand.
inline constexpr std::size_t kTextSize = 4u * 1024 * 1024;

inline std::string PythonText() {
    std::string out = "import os\nimport sys\nfrom collections import OrderedDict\n\n";
    for (int i = 0; out.size() < kTextSize; ++i) {
        const std::string n = std::to_string(i);
        out += "class Shelf" + n + "(object):\n";
        out += "    '''Keeps the counts of shelf " + n + ".'''\n\n";
        // The number is written in decimal digits after the prefix, which are valid hex digits
        // too: block 0 gives 0x16, block 63 gives 0x79, and block 64 starts again at 0x16.
        out += "    LIMIT = 0x" + std::to_string(16 + i % 64) + "\n\n";
        out += "    def __init__(self, name, *items):\n";
        out += "        self.name = name  # shown in reports\n";
        out += "        self.items = OrderedDict((i.name, i) for i in items)\n\n";
        out += "    def total(self, scale=1.5e3):\n";
        out += "        result = sum(len(k) * scale for k in self.items\n";
        out += "                     if k.startswith(\"item_" + n + "\"))\n";
        out += "        if result > self.LIMIT:\n";
        out += "            print(f\"{self.name}: {result:>8.2f}\", file=sys.stderr)\n";
        // Literal forms of different Python generations stand together: 017 is valid only in
        // Python 2, the f-string above only in Python 3. The text is meant for colouring, not for
        // running.
        out += "        return [result, 017, 3j, r'\\d+', b\"raw\"]\n\n\n";
    }
    return out;
}

// Declarations without bodies, as in a definition file; the struct name carries the block number
// so the reset function's parameter refers to its own block.
inline std::string CythonText() {
    std::string out = "cimport numpy as np\nfrom libc.stdlib cimport malloc, free\n\n";
    for (int i = 0; out.size() < kTextSize; ++i) {
        const std::string n = std::to_string(i);
        out += "cdef extern from \"counts" + n + ".h\":\n";
        out += "    ctypedef struct counter" + n + ":\n";
        out += "        int total\n";
        out += "        long hits\n";
        out += "    void reset" + n + "(counter" + n + "* c)\n\n";
        out += "cdef class Tally" + n + ":\n";
        out += "    cdef public int total\n";
        out += "    cdef readonly object name\n";
        out += "    cpdef int add(self, int n)\n";
        out += "    cdef inline void clear(self)\n\n";
    }
    return out;
}

inline std::string YamlText() {
    std::string out = "%YAML 1.2\n---\n";
    for (int i = 0; out.size() < kTextSize; ++i) {
        const std::string n = std::to_string(i);
        out += "invoice" + n + ":\n";
        out += "    date: 2031-05-14\n";
        // The anchor and the alias under ship-to carry the same number, so each alias points to
        // the anchor of its own block.
        out += "    bill-to: &buyer" + n + "\n";
        out += "        given: Ilse  # first name\n";
        out += "        address:\n";
        // The literal block lasts until the indentation drops at "city", so the apostrophe in the
        // next line is plain text and opens no string.
        out += "            lines: |\n";
        out += "                4 Tanner's Row\n";
        out += "                Flat " + n + "\n";
        out += "            city: \"Wexby \\\"north\\\"\"\n";
        out += "    ship-to: *buyer" + n + "\n";
        out += "    items:\n";
        out += "        - !item\n";
        out += "          sku: KT-" + n + "\n";
        // Cycles through 1 to 9: block 0 gives 1, block 8 gives 9, block 9 gives 1 again.
        out += "          quantity: " + std::to_string(i % 9 + 1) + "\n";
        out += "          price: 6.40\n";
        // The doubled quote is YAML's escape inside single quotes, so block 5 holds the value
        // WB-'5 and the string does not end early.
        out += "        - sku: 'WB-''" + n + "'\n";
        out += "          price: -18.5e1\n";
        out += "    notes: >\n";
        out += "        Leave parcels with the\n";
        out += "        neighbour at number " + n + ".\n";
    }
    // The document end marker is added once, after the loop, to match the "---" in the head.
    return out + "...\n";
}

inline std::string LuaText() {
    std::string out = "-- Inventory helpers\nlocal M = {}\n\n";
    for (int i = 0; out.size() < kTextSize; ++i) {
        const std::string n = std::to_string(i);
        // The long comment spans two lines, so a highlighter has to carry its state over the line
        // end.
        out += "--[[ Counts the items of shelf " + n + ",\n     skipping empty slots ]]\n";
        out += "function M.count" + n + "(shelf, limit)\n";
        out += "  local n = 0\n";
        out += "  for i = 1, #shelf do\n";
        out += "    if shelf[i] ~= nil and i <= limit then\n";
        out += "      n = n + shelf[i].size * 0.25\n";
        out += "    elseif shelf[i] == false then n = n - 1\n";
        out += "    else\n";
        out += "      print(\"empty slot \" .. i .. \" of " + n + "\")\n";
        out += "    end\n";
        out += "  end\n";
        out += "  return strlen(tostring(n)), 0x1F\n";
        out += "end\n\n";
    }
    // Returns the module table that the head declares and the functions are stored in.
    return out + "return M\n";
}

inline std::string TclText() {
    std::string out = "#!/usr/bin/env wish\npackage require Tk\n\n";
    for (int i = 0; out.size() < kTextSize; ++i) {
        const std::string n = std::to_string(i);
        out += "# Builds form " + n + "\n# with its fields\n";
        out += "proc build" + n + " {w} {\n";
        out += "    frame $w.top -relief raised\n";
        out += "    label .l" + n + " -text \"Name " + n + ":\" -anchor w\n";
        out += "    entry .e" + n + " -textvariable ::name -width 20\n";
        out += "    button .b" + n + " -text Hello -command exit\n";
        // Nests a braced expression in a command substitution inside the procedure's own braces,
        // with a namespace-qualified variable and an exponent number.
        out += "    set n [expr {$::count + 1.5e2}]\n";
        out += "    if {$n > 10} {\n";
        out += "        puts stderr \"too many: $n\"\n";
        out += "    } else {\n";
        out += "        ComboBox .c" + n + " -values {a b c}\n";
        out += "    }\n";
        out += "}\n\n";
    }
    return out;
}

}  // namespace benchtexts
