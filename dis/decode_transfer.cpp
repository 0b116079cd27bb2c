// The decoders of control transfer: relative branches, jumps and calls through an operand or to
// a far pointer, returns.
#include "asm/isa/branch.h"
#include "dis/decode_kit.h"

// ---- control transfer -------------------------------------------------------------------------

bool decode_relative(Insn& in, Text& t, Decoded&) {
    for (const RelativeForm& row : RELATIVE_FORMS) {
        Insn probe = in;
        if (row.lead_0f) {
            if (!probe.has(2) || probe.peek() != OPCODE_ESCAPE) continue;
            ++probe.at;
        }
        const uint8_t op = probe.peek();
        int cond = -1;
        if (row.words.per_condition) {
            if ((op & 0xF0) != row.opcode) continue;
            cond = op & 0x0F;
        } else if (op != row.opcode) {
            continue;
        }
        WordSize size = WS_B;
        if (row.shape == REL_NEAR) {
            if ((row.width == 4) != probe.op32()) continue;
            size = row.width == 4 ? WS_L : WS_W;
        } else if (row.shape == REL_COUNT) {
            if (row.counter_long != probe.addr32()) continue;
            size = row.counter_long ? WS_L : WS_W;
        } else if (row.shape == REL_CXZ && row.counter_long != probe.addr32()) {
            continue;
        }
        ++probe.at;
        if (!probe.has(row.width)) return false;
        const size_t disp_at = probe.at;
        probe.value(row.width);
        in = probe;
        // The short forms take the operand-size prefix as the prefix words word and long.
        if (row.shape != REL_NEAR && in.operand_prefix()) t.add(in.seg32 ? "word " : "long ");
        add_word(t, row.words, size, cond);
        if (row.shape == REL_COUNT) t.add("r2,");
        // @ in the target of a count-register branch already counts its 0x67.
        const bool after_prefix = (row.shape == REL_COUNT || row.shape == REL_CXZ) && in.address_prefix();
        t.put_slot(in, disp_at, SLOT_BRANCH, row.width, FIELD_BRANCH, after_prefix ? 1 : 0);
        return true;
    }
    return false;
}

bool decode_transfer(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const TransferForm& row : TRANSFER_FORMS) {
        if (op == INDIRECT_OPCODE && in.has(2)) {
            const uint8_t field = (in.peek(1) >> 3) & 7;
            const bool near = field == row.near_digit;
            if (!near && field != row.far_digit) continue;
            ++in.at;
            ModRm m{};
            read_modrm(in, m);
            const WordSize size = near ? operation_size(in) : (in.op32() ? WS_WL : WS_WW);
            add_word(t, row.words, size);
            t.add('(');
            if (!(near ? add_rm(t, in, m, false) : add_memory(t, in, m))) return false;
            t.add(')');
            return true;
        }
        if (op == row.far_opcode) {
            ++in.at;
            const bool wide = in.op32();
            if (!in.has(wide ? 6u : 4u)) return false;
            add_word(t, row.words, wide ? WS_WL : WS_WW);
            const size_t offset_at = in.at;
            in.value(wide ? 4 : 2);
            const size_t selector_at = in.at;
            in.value(2);
            t.put_slot(in, selector_at, SLOT_HEX, 2);
            t.add(':');
            t.put_slot(in, offset_at, SLOT_FIELD, wide ? 4 : 2, FIELD_FAR);
            return true;
        }
    }
    return false;
}

bool decode_return(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const ReturnForm& row : RETURN_FORMS) {
        if (op != row.plain_opcode && op != row.imm_opcode) continue;
        const bool far = row_has(row.words, WS_WW);
        ++in.at;
        add_word(t, row.words, far ? (in.op32() ? WS_LL : WS_WW) : operation_size(in));
        if (op == row.imm_opcode) return add_immediate(t, in, 2, false);
        return true;
    }
    return false;
}
