// The decoders of the fixed-form rows (one opcode, fixed operands) and of port input and output.
#include "asm/isa/fixed.h"
#include "asm/isa/port.h"
#include "dis/decode_kit.h"

// Tries the fixed rows in table order and stops at the first that matches. The Decoded argument is
// unused, so any marked values go through t alone. It returns false when no row matches, or when a
// matched row's operand bytes run past the input.
bool decode_fixed(Insn& in, Text& t, Decoded&) {
    for (const FixedRow& row : FIXED_ROWS) {
        Opcode op = row.opcode;
        uint8_t reg = 0;
        if (row.operands == FO_REG_PLUS) {
            // For a register-in-opcode row, the low three bits of the last opcode byte hold the
            // register. The row's byte is compared with those bits masked off, and the copy takes
            // the actual byte so that match_opcode compares equal; a row byte of 0x40 and an input
            // of 0x43 give reg 3.
            if (!in.has(op.len) || (in.peek(op.len - 1u) & 0xF8) != op.bytes[op.len - 1]) continue;
            reg = in.peek(op.len - 1u) & 7;
            op.bytes[op.len - 1] = in.peek(op.len - 1u);
        }
        bool second = false;  // ext r0,r1|r0: the opcode after the row's
        // An FO_EXT row also accepts the opcode after its own, found by comparing only the first
        // byte, and writes it with the operands r0,r1|r0 instead of r0.
        if (row.operands == FO_EXT && in.has(1) && in.peek() == next_opcode(op).bytes[0]) {
            op = next_opcode(op);
            second = true;
        }
        // This is checked before the row's own opcode. The single INT3 byte is written as #3 and
        // has no vector byte to read.
        if (row.operands == FO_TRAP && in.peek() == INT3_OPCODE) {
            ++in.at;
            add_word(t, row.words, WS_NONE);
            t.add("#3");
            return true;
        }
        if (!match_opcode(in, op)) continue;
        // in moves only after a match, so a skipped row leaves the read position for the next row.
        in.at += op.len;
        WordSize size = WS_NONE;
        if (row.size_prefix == SP_SUFFIX) size = operation_size(in);
        if (row.size_prefix == SP_LONG) size = WS_L;
        add_word(t, row.words, size);
        switch (row.operands) {
        case FO_NOT_READ: break;
        case FO_ACC: t.add("r0"); break;
        case FO_ACC_OR_BASE: {
            if (!in.has(1)) return false;
            const uint32_t base = in.value(1);
            // The default base writes r0 alone; any other base byte is written as #$hex before
            // ,r0.
            if (base == ADJUST_DEFAULT_BASE) {
                t.add("r0");
            } else {
                t.add('#');
                t.hex(base);
                t.add(",r0");
            }
            break;
        }
        case FO_FRAME: t.add("r4"); break;
        case FO_REG_PLUS: add_register(t, reg, false); break;
        case FO_EXT: t.add(second ? "r0,r1|r0" : "r0"); break;
        case FO_LINK:
            if (!in.has(3)) return false;
            t.add("r4,");
            // The 16-bit frame size is written as an immediate that is not marked as a possible
            // address.
            add_immediate(t, in, 2, false);
            t.add(",#");
            // The nesting level decides whether the statement assembles (0..31): it is form.
            t.hex(in.peek());
            ++in.at;
            break;
        case FO_TRAP:
            if (!in.has(1)) return false;
            t.add('#');
            t.hex(in.peek());  // the vector decides the form (3 has its own opcode)
            ++in.at;
            break;
        }
        return true;
    }
    return false;
}

bool decode_port(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const PortRow& row : PORT_ROWS) {
        if (op != row.imm_opcode && op != row.dx_opcode && op != row.string_opcode) continue;
        ++in.at;
        const bool byte = row_has(row.words, WS_B);
        const bool string = op == row.string_opcode;
        // Only REP, not REPNE, is written as a prefix word, and only on the string opcode.
        if (string && in.rep == PFX_REP) t.add("rep_r2 ");
        add_word(t, row.words, byte ? WS_B : operation_size(in));
        // Port and data are written to separate scratch texts so that they can be joined in the
        // row's order, with their marked values shifted to their final places.
        Decoded scratch;
        Text port{scratch};
        if (op == row.imm_opcode) {
            if (!add_immediate(port, in, 1)) return false;
        } else {
            port.add("r1");
        }
        Decoded data_scratch;
        Text data{data_scratch};
        if (string)
            add_string(data, in, !row.port_first);
        else
            data.add("r0");
        t.add(row.port_first ? scratch : data_scratch);
        t.add(',');
        t.add(row.port_first ? data_scratch : scratch);
        return true;
    }
    return false;
}
