// The single-statement encoder: one run object kept for every statement, its source a line in
// memory and its code file a string, in pass 2 with the listing switched off.
#include "asm/driver/statement.h"

#include "asm/core/memory_streams.h"
#include "asm/core/report.h"
#include "asm/front/reader.h"
#include "asm/front/symbols.h"
#include "asm/isa/dispatch.h"

struct StatementEncoder {
    AsmState a;
    TextInStream* line = nullptr;
    StringOutStream* out = nullptr;
    std::string text;  // the statement and its line feed
};

StatementEncoderHandle::StatementEncoderHandle() : impl(std::make_unique<StatementEncoder>()) {
    AsmState& a = impl->a;
    init_symbols(a);
    a.pass2 = true;
    a.quiet = true;
    a.list_level = -1;  // no listing: the line feeds still count its columns
    auto line = std::make_unique<TextInStream>();
    impl->line = line.get();
    a.src.stream = std::move(line);
    a.src.buf.resize(256);
    auto out = std::make_unique<StringOutStream>();
    impl->out = out.get();
    a.com.stream = std::move(out);
    a.com.buf.resize(256);
    a.com.owner = &a;
    a.com.fail_report = RC_CODE_WRITE;
}

StatementEncoderHandle::~StatementEncoderHandle() = default;

bool encode_statement(StatementEncoderHandle& encoder, std::string_view text, uint32_t address, bool seg32,
                      std::string& bytes) {
    StatementEncoder& e = *encoder.impl;
    AsmState& a = e.a;
    e.text.assign(text);
    e.text.push_back('\n');
    e.line->text = e.text;
    e.line->pos = 0;
    e.out->target = &bytes;
    bytes.clear();
    a.src.pos = a.src.len = 0;
    a.src.failed = false;
    a.cur_char = 0;
    a.next_char = a.src.get();
    a.quote_state = 0;
    a.line_echo_len = 0;
    a.line_number = 1;
    a.cond_state = COND_NONE;
    a.seg32 = seg32;
    a.listing_column = 0;
    a.blk_pending = false;
    a.sym.values[SYM_ADDRESS_COUNTER] = static_cast<int32_t>(address);
    a.sym.values[SYM_FILE_COUNTER] = 0;
    a.com.len = 0;
    try {
        if (read_statement_word(a, false) == 0 || a.word[0] == 0) return false;
        dispatch_statement(a);
        if (a.pending_prefix != PREFIX_NONE) return false;
        end_statement(a);
        a.com.flush();
    } catch (const AsmStop&) {
        a.com.len = 0;
        return false;
    }
    return true;
}
