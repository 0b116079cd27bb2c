// URIs, lines and editor positions.
#include "lsp/text.h"

namespace {

// Gives the value of a hexadecimal digit in either case, or -1, which makes key_of_uri copy a '%'
// as it stands.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes that uri_of_key copies as they are; '/' is among them so the path keeps its separators,
// and every other byte, including each byte of a multi-byte character, is escaped.
bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// The length of the UTF-8 sequence that starts with b, 1 for a byte that starts none.
size_t sequence_length(unsigned char b) {
    // 0xF5 and above, 0xC0, 0xC1 and continuation bytes start no sequence and count as one byte.
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

// Bytes and UTF-16 units of the character at byte i (a malformed byte is one unit).
void step_character(std::string_view line, size_t i, size_t* bytes, uint32_t* units) {
    size_t n = sequence_length(static_cast<unsigned char>(line[i]));
    // A sequence cut short by the line's end, or with a byte that is not a continuation, falls
    // back to one byte and one unit, so each step advances.
    if (n > 1 && i + n <= line.size()) {
        bool whole = true;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) whole = false;
        if (whole) {
            *bytes = n;
            *units = n == 4 ? 2 : 1;
            return;
        }
    }
    *bytes = 1;
    *units = 1;
}

}  // namespace

std::string key_of_uri(std::string_view uri) {
    constexpr std::string_view FILE_SCHEME = "file://";
    if (uri.substr(0, FILE_SCHEME.size()) != FILE_SCHEME) return std::string(uri);
    std::string_view rest = uri.substr(FILE_SCHEME.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(uri);
    rest = rest.substr(slash);  // the authority (host) is dropped: local files only
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        // An escape needs two hex digits after the '%'; "%zz" or a trailing "%4" is copied
        // literally.
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hex_digit(rest[i + 1])) >= 0 &&
            (lo = hex_digit(rest[i + 2])) >= 0) {
            path.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    if (path.find('\0') != std::string::npos) return std::string(uri);  // names no file
    return path;
}

std::string uri_of_key(std::string_view key) {
    // Keys that are not absolute paths came from non-file URIs, so they go back unchanged,
    // matching key_of_uri.
    if (key.empty() || key[0] != '/') return std::string(key);
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            uri.push_back(ch);
        } else {
            uri.push_back('%');
            // Each escaped byte becomes two upper-case hex digits: a space, 0x20, gives "%20".
            uri.push_back(HEX[c >> 4]);
            uri.push_back(HEX[c & 15]);
        }
    }
    return uri;
}

std::string folder_of(std::string_view key) {
    size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash + 1));
}

std::string resolve_path(std::string_view folder, std::string_view path) {
    std::string joined = !path.empty() && path[0] == '/' ? std::string(path) : std::string(folder) + std::string(path);
    std::vector<std::string> parts;
    size_t i = 0;
    // The `<=` also reads the part after the last '/'; a trailing '/' yields an empty part, which
    // is dropped.
    while (i <= joined.size()) {
        size_t end = joined.find('/', i);
        if (end == std::string::npos) end = joined.size();
        std::string part = joined.substr(i, end - i);
        if (part == "..") {
            // ".." with nothing to remove is dropped: "/../a" gives "/a", and "/a/./b/../c" gives
            // "/a/c".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    // Only an absolute path keeps its leading '/'; doubled and trailing slashes disappear.
    std::string out = joined.empty() || joined[0] != '/' ? "" : "/";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

LineIndex index_lines(std::string_view text) {
    LineIndex index;
    index.starts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') index.starts.push_back(static_cast<uint32_t>(i + 1));
    return index;
}

size_t line_count(const LineIndex& index) { return index.starts.size(); }

std::string_view line_text(std::string_view text, const LineIndex& index, size_t line) {
    if (line >= index.starts.size()) return {};
    size_t begin = index.starts[line];
    // A line ends before the next line's '\n'; the last line runs to the end of the text.
    size_t end = line + 1 < index.starts.size() ? index.starts[line + 1] - 1 : text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    return text.substr(begin, end - begin);
}

uint32_t editor_column(std::string_view line, size_t byte_column, bool utf8_positions) {
    if (byte_column > line.size()) byte_column = line.size();
    if (utf8_positions) return static_cast<uint32_t>(byte_column);
    uint32_t units = 0;
    // A byte column inside a character counts the whole character: in "é!", byte column 1 gives
    // unit 1.
    for (size_t i = 0; i < byte_column;) {
        size_t n;
        uint32_t u;
        step_character(line, i, &n, &u);
        i += n;
        units += u;
    }
    return units;
}

size_t byte_column(std::string_view line, uint32_t editor_col, bool utf8_positions) {
    if (utf8_positions) return editor_col < line.size() ? editor_col : line.size();
    uint32_t units = 0;
    size_t i = 0;
    // A column inside a surrogate pair lands after the whole character: in "😀a", unit 1 gives byte
    // 4.
    while (i < line.size() && units < editor_col) {
        size_t n;
        uint32_t u;
        step_character(line, i, &n, &u);
        i += n;
        units += u;
    }
    return i;
}
