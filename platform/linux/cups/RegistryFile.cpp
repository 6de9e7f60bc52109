/*
 * Reads, edits and writes a registry hive kept as a text file: a header line, then "[path]" key
 * lines, each followed by name=value lines of quoted, escaped text, with "@" for the unnamed
 * value. load reads the file, and a missing file counts as empty. parse rebuilds m_keys, or clears
 * it entirely on any damaged line. serialize turns m_keys back into text, which save writes to a
 * temporary file beside the target and renames over it. Key paths and value names compare without
 * regard to ASCII case, and keys keep the order in which they were first created.
 */
#include "platform/linux/cups/RegistryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must match exactly the first line that is neither blank nor a ';' comment; serialize always
// writes it first.
constexpr std::string_view Header = "Tamberlyn Registry 1";
// A hive holds a handful of values; anything far bigger is not ours.
constexpr off_t MaxFileSize = 4 * 1024 * 1024;

char lower(char c)
{
    // Only ASCII letters are folded, so bytes of other encodings compare exactly and the result
    // does not depend on the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Escapes backslash, quote, \n, \r and \t by name, and any other control byte or DEL as \x with
// two uppercase hex digits (byte 0x01 becomes \x01); bytes from 0x80 up pass through unchanged.
// readQuoted undoes exactly this.
void appendQuoted(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 lets readQuoted reject a malformed \x escape.
    return -1;
}

// Reads a quoted text at `pos`; advances past the closing quote.
bool readQuoted(std::string_view line, size_t& pos, std::string& out)
{
    // On failure pos may already have moved, so callers treat any false as a damaged line rather
    // than retrying.
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        const char e = line[pos++];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // A \x escape needs two more characters on the same line, so "\x4" at the line's end
            // fails.
            if (pos + 2 > line.size())
                return false;
            const int hi = hexDigit(line[pos]);
            const int lo = hexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        // Any unknown escape, such as \q, marks the line as damaged instead of keeping the
        // character.
        default:
            return false;
        }
    }
    // Reaching the end of the line without a closing quote.
    return false;
}

bool hasControl(std::string_view text)
{
    // Applied to key lines, where a raw control byte inside the brackets makes the whole file
    // damaged.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string folderOf(const std::string& fileName)
{
    // "hive" gives ".", "/hive" gives "/", and "a/b/hive" gives "a/b".
    const auto slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool makeFolders(const std::string& folder)
{
    struct stat st
    {
    };
    // An existing path is accepted only if it is a directory; a plain file in the way fails.
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = folderOf(folder);
    // Creates missing ancestors first, each with mode 0700. The recursion stops at "/" or ".",
    // whose folderOf is themselves.
    if (parent != folder && !makeFolders(parent))
        return false;
    // EEXIST is accepted in case the folder was created between the stat and the mkdir.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    // Loops because write may take only part of the text, and retries on EINTR.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string RegistryFile::normalizePath(std::string_view path)
{
    // Drops leading and repeated backslashes and one trailing backslash, so "\A\\B\" becomes
    // "A\B". This lets findKey match differently written forms of one path.
    std::string out;
    for (const char c : path) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool RegistryFile::sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool RegistryFile::parse(std::string_view text)
{
    m_keys.clear();
    bool headerSeen = false;
    std::string currentKey;
    bool inKey = false;
    bool damaged = false;
    size_t start = 0;
    // Stops at the first damaged line; nothing parsed before it is kept.
    while (start < text.size() && !damaged) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (!headerSeen) {
            headerSeen = line == Header;
            damaged = !headerSeen;
            continue;
        }
        if (line.front() == '[') {
            // "[x]" is the shortest accepted key line. A path that normalizes to nothing, such as
            // "[\]", is damaged.
            currentKey = line.size() > 2 && line.back() == ']' ? normalizePath(line.substr(1, line.size() - 2)) : "";
            damaged = currentKey.empty() || hasControl(line);
            if (!damaged)
                ensureKey(currentKey);
            inKey = !damaged;
            continue;
        }
        size_t pos = 0;
        std::string name;
        std::string data;
        if (line.front() == '@')
            pos = 1;
        else if (!readQuoted(line, pos, name))
            damaged = true;
        // The name must be followed at once by '=' with no spaces. A value line before any key
        // line makes the file damaged.
        damaged = damaged || !inKey || pos >= line.size() || line[pos] != '=';
        if (!damaged) {
            ++pos;
            // Nothing may follow the closing quote of the data.
            damaged = !readQuoted(line, pos, data) || pos != line.size();
        }
        if (!damaged)
            setValue(currentKey, name, data);
    }
    if (damaged) {
        m_keys.clear();
        return false;
    }
    // No header is only fine for a file without any content.
    return headerSeen || m_keys.empty();
}

std::string RegistryFile::serialize() const
{
    std::string out(Header);
    out += '\n';
    for (const Key& key : m_keys) {
        out += '[';
        out += key.path;
        out += "]\n";
        for (const Value& v : key.values) {
            // The unnamed value and a value whose name is empty are the same value; both are
            // written as '@'.
            if (v.name.empty())
                out += '@';
            else
                appendQuoted(out, v.name);
            out += '=';
            appendQuoted(out, v.data);
            out += '\n';
        }
    }
    return out;
}

bool RegistryFile::load(const std::string& fileName, std::string* error)
{
    m_keys.clear();
    // A missing file loads as an empty hive and succeeds; other open errors are reported.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        setError(error, fileName + ": " + std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    // The size is checked here and again while reading, since the file can grow after fstat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxFileSize) {
        ::close(fd);
        setError(error, fileName + ": not a registry file");
        return false;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, fileName + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(MaxFileSize))
            break;
    }
    ::close(fd);
    // On failure m_keys is empty, so the caller sees an empty hive along with the error text.
    if (text.size() > static_cast<size_t>(MaxFileSize) || !parse(text)) {
        setError(error, fileName + ": damaged registry file, read as empty");
        return false;
    }
    return true;
}

bool RegistryFile::save(const std::string& fileName, unsigned mode, std::string* error) const
{
    const std::string folder = folderOf(fileName);
    if (!makeFolders(folder)) {
        setError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    const auto slash = fileName.rfind('/');
    // The temporary file sits in the target's own folder, so the rename stays on one filesystem
    // and replaces the target in a single step; "dir/hive" uses "dir/.hive.XXXXXX".
    std::string temp = folder + "/." + fileName.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    const std::string text = serialize();
    // The mode is set before any content is written, and fsync puts the data on disk before the
    // rename can expose it.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // Kept because close can overwrite errno and hide the step that actually failed.
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), fileName.c_str()) != 0) {
        // errno belongs to rename when the writing succeeded, and to the failed write step
        // otherwise. The target file is left as it was.
        setError(error, fileName + ": " + std::strerror(ok ? errno : savedErrno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

const RegistryFile::Key* RegistryFile::findKey(std::string_view path) const
{
    const std::string p = normalizePath(path);
    // A linear search that ignores ASCII case, so "Software\X" finds a key stored as "SOFTWARE\x".
    const auto it = std::find_if(m_keys.begin(), m_keys.end(), [&](const Key& k) { return sameName(k.path, p); });
    return it == m_keys.end() ? nullptr : &*it;
}

RegistryFile::Key& RegistryFile::ensureKey(std::string_view path)
{
    const std::string p = normalizePath(path);
    // Parents exist as keys of their own, as in the registry.
    for (size_t sep = p.find('\\'); sep != std::string::npos; sep = p.find('\\', sep + 1)) {
        if (!findKey(p.substr(0, sep)))
            m_keys.push_back(Key{p.substr(0, sep), {}});
    }
    if (const Key* k = findKey(p))
        return const_cast<Key&>(*k);
    m_keys.push_back(Key{p, {}});
    return m_keys.back();
}

const std::string* RegistryFile::value(std::string_view keyPath, std::string_view valueName) const
{
    const Key* key = findKey(keyPath);
    if (!key)
        return nullptr;
    for (const Value& v : key->values) {
        if (sameName(v.name, valueName))
            return &v.data;
    }
    return nullptr;
}

void RegistryFile::setValue(std::string_view keyPath, std::string_view valueName, std::string_view data)
{
    Key& key = ensureKey(keyPath);
    // A name that matches ignoring case replaces the data but keeps the spelling stored first;
    // otherwise the value is appended after the key's existing values.
    for (Value& v : key.values) {
        if (sameName(v.name, valueName)) {
            v.data = std::string(data);
            return;
        }
    }
    key.values.push_back(Value{std::string(valueName), std::string(data)});
}
