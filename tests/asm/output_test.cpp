// The emitters' two ways to the files: units gathered and written straight into the buffers,
// and the general way unit by unit through buffers that flush; both list and write the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/core/memory_streams.h"
#include "asm/core/output.h"
#include "asm/front/symbols.h"

namespace {

struct Unit {
    uint32_t value;
    uint8_t size;
};

struct EmitCase {
    const char* name;
    int32_t column;       // the listing column before the units
    int32_t file_behind;  // how far the file counter stands behind the address
    bool gathered;        // all units in one CodeUnits, else one emit each
    std::vector<Unit> units;
};

struct Outputs {
    std::string listing;
    std::string code;
    int32_t column = 0;
    int32_t address = 0;
    int32_t file = 0;
};

// Pass 2 with the listing on; buffers of `room` bytes (1 takes the general way everywhere).
Outputs emit_case(const EmitCase& c, size_t room) {
    AsmState a;
    init_symbols(a);
    Outputs out;
    a.pass2 = true;
    a.lst.stream = std::make_unique<StringOutStream>(&out.listing);
    a.lst.buf.resize(room);
    a.lst.owner = &a;
    a.com.stream = std::make_unique<StringOutStream>(&out.code);
    a.com.buf.resize(room);
    a.com.owner = &a;
    a.sym.values[SYM_ADDRESS_COUNTER] = 0x1234FFFE;
    a.sym.values[SYM_FILE_COUNTER] = 0x1234FFFE - c.file_behind;
    list_text(a, "........................................", c.column);
    CodeUnits u(a);
    for (const Unit& unit : c.units) {
        if (c.gathered)
            put_unit(u, unit.value, unit.size);
        else
            emit_unit(a, unit.value, unit.size);
    }
    emit_units(u);
    a.lst.flush();
    a.com.flush();
    out.column = a.listing_column;
    out.address = address_counter(a);
    out.file = file_counter(a);
    return out;
}

TEST(Output, GatheredUnitsListAsTheGeneralWay) {
    const std::vector<Unit> modrm_sib_disp = {{0x66, 1}, {0x81, 1}, {0x84, 1}, {0x2D, 1}, {0x12345678, 4}, {0x1234, 2}};
    const std::vector<Unit> seventeen = {{1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1}, {9, 1},
                                         {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}};
    const EmitCase cases[] = {
        {"one byte on a fresh line", 0, 0, true, {{0xC3, 1}}},
        {"a line that just fits", 0, 0, true, {{0x66, 1}, {0x03, 1}, {0x8A, 1}, {0x00001234, 4}}},
        {"a doubleword wraps, the word behind it fits", 0, 0, true, modrm_sib_disp},
        {"a word at the wrap column", 0, 0, true, {{0x66, 1}, {0x81, 1}, {0x83, 1}, {0xAB, 1}, {0xCD, 1}, {0x1234, 2}}},
        {"mid-line start", 26, 0, true, {{0x90, 1}, {0x90, 1}, {0x90, 1}, {0x90, 1}}},
        {"mid-line start at the wrap column", 36, 0, true, {{0x5A, 1}, {0xBEEF, 2}}},
        {"counters apart after a reservation", 0, 16, true, modrm_sib_disp},
        {"more units than one CodeUnits holds", 0, 3, true, seventeen},
        {"one emit each", 0, 5, false, modrm_sib_disp},
        {"one emit each mid-line", 30, 0, false, {{0x12, 1}, {0x3456, 2}, {0x789ABCDE, 4}}},
    };
    for (const EmitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs direct = emit_case(c, 1 << 12);
        const Outputs general = emit_case(c, 1);
        EXPECT_EQ(direct.listing, general.listing);
        EXPECT_EQ(direct.code, general.code);
        EXPECT_EQ(direct.column, general.column);
        EXPECT_EQ(direct.address, general.address);
        EXPECT_EQ(direct.file, general.file);
    }
    // The general way itself, once by hand: a header per line, groups most significant first,
    // the bytes little-endian.
    const Outputs wrapped = emit_case(cases[2], 1);
    EXPECT_EQ(wrapped.listing,
              "1234fffe: 1234fffe: 66 81 84 2d \n"
              "12350002: 12350002: 12345678 1234 ");
    EXPECT_EQ(wrapped.code, std::string("\x66\x81\x84\x2d\x78\x56\x34\x12\x34\x12", 10));
}

}  // namespace
