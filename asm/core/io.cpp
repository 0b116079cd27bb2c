// The seam's buffered reader and writer: large reads of the source, large writes of the
// listing and the code file, a failed write ending the run through the one error exit.
#include "asm/core/io.h"

#include <algorithm>
#include <cstring>

#include "asm/core/report.h"

bool SourceIn::refill() {
    if (!stream) return false;
    ptrdiff_t n = stream->read(buf.data(), cap);
    pos = 0;
    len = n > 0 ? static_cast<size_t>(n) : 0;
    if (n < 0) failed = true;
    return n > 0;
}

void OutBuf::put_n_across(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        if (len == buf.size()) flush();
        size_t k = std::min(n, buf.size() - len);
        std::memcpy(buf.data() + len, p, k);
        len += k;
        p += k;
        n -= k;
    }
}

void OutBuf::flush() {
    if (stream && len > 0 && !stream->write(buf.data(), len)) fatal_error(*owner, fail_report);
    len = 0;
}

bool OutBuf::finish() {
    if (!stream) return true;
    if (len > 0 && !stream->write(buf.data(), len)) return false;
    len = 0;
    if (!stream->finish()) return false;
    stream.reset();
    return true;
}

void OutBuf::abandon() {
    if (!stream) return;
    if (len > 0) stream->write(buf.data(), len);  // what was listed before the error stays
    len = 0;
    stream->abandon();
    stream.reset();
}
