// The single-statement encoder: one run object kept for every statement, its source a line in
// memory and its code file a string, in pass 2 with the listing switched off (what a `list`
// statement lets through goes to a string that is dropped).
#include "asm/driver/statement.h"

#include "asm/core/memory_streams.h"
#include "asm/core/report.h"
#include "asm/driver/pass.h"
#include "asm/front/reader.h"
#include "asm/front/symbols.h"
#include "asm/isa/dispatch.h"

struct StatementEncoder {
    AsmState a;
    TextInStream* line = nullptr;
    StringOutStream* out = nullptr;
    std::string text;     // the statement and its line feed
    std::string listing;  // written only after a `list` statement; emptied for each statement
};

StatementEncoderHandle::StatementEncoderHandle() : impl(std::make_unique<StatementEncoder>()) {
    AsmState& a = impl->a;
    init_symbols(a);
    a.quiet = true;
    a.warnings_off = true;
    auto line = std::make_unique<TextInStream>();
    impl->line = line.get();
    a.src.stream = std::move(line);
    a.src.set_capacity(256);
    auto out = std::make_unique<StringOutStream>();
    impl->out = out.get();
    a.com.stream = std::move(out);
    a.com.buf.resize(256);
    a.com.owner = &a;
    a.com.fail_report = RC_CODE_WRITE;
    a.lst.stream = std::make_unique<StringOutStream>(&impl->listing);
    a.lst.buf.resize(256);
    a.lst.owner = &a;
    a.lst.fail_report = RC_LISTING_WRITE;
}

StatementEncoderHandle::~StatementEncoderHandle() = default;

namespace {

// Pass 2 from the start, as the run starts it, then what differs for one statement: the
// listing off, the segment mode and address asked for, and no quote left open by the
// statement before (each statement is a source of its own).
void start_statement(AsmState& a, uint32_t address, bool seg32) {
    start_pass(a, true);
    a.list_level = -1;  // no listing: the line feeds still count its columns
    a.seg32 = seg32;
    a.sym.values[SYM_ADDRESS_COUNTER] = static_cast<int32_t>(address);
    a.quote_state = 0;
    reader_start_source(a);
    a.com.len = 0;
    a.lst.len = 0;
}

// The statement's bytes into the code stream; false when it is not one whole statement.
bool assemble_statement(AsmState& a) {
    if (read_statement_word(a, false) == 0 || a.word[0] == 0) return false;
    dispatch_statement(a);
    if (a.pending_prefix != PREFIX_NONE) return false;
    end_statement(a);
    a.com.flush();
    return true;
}

}  // namespace

bool encode_statement(StatementEncoderHandle& encoder, std::string_view text, uint32_t address, bool seg32,
                      std::string& bytes) {
    StatementEncoder& e = *encoder.impl;
    e.text.assign(text);
    e.text.push_back('\n');
    e.line->text = e.text;
    e.line->pos = 0;
    e.out->target = &bytes;
    bytes.clear();
    e.listing.clear();
    start_statement(e.a, address, seg32);
    bool assembled = false;
    RunStop stop;
    if (!run_or_stop([&] { assembled = assemble_statement(e.a); }, &stop)) {
        e.a.com.len = 0;
        return false;
    }
    return assembled;
}
