/*
 * Holds one hive as a deque of keys, each with its values, plus two hash indexes of pointers into
 * that deque: one from path to key, one from key and value name to value. Each single change
 * updates both indexes, while copying and key deletion rebuild them. Text comes in through load
 * and parse and goes out through serialize and save. The format is a header line, then "[path]"
 * lines, each followed by name=data lines whose texts are quoted and escaped. Parsing is all or
 * nothing, and saving replaces the file by renaming a temporary file over it.
 */
#include "registry/RegistryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be the first line that is neither blank nor a ';' comment, or the file counts as damaged.
constexpr std::string_view Header = "Tamberlyn Registry 1";

// Folds only A–Z, and bytes of 0x80 and above pass unchanged. Name comparison and hashing are
// therefore ASCII case-insensitive.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// For example, a tab becomes \t, a quote becomes \", byte 0x01 becomes \x01 and bytes above 0x7f
// stay as they are. The output holds no raw newline, so each value stays on its one line.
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
    return -1;
}

// Reads a quoted text at `pos`; advances past the closing quote.
bool readQuoted(std::string_view line, size_t& pos, std::string& out)
{
    // Fails on a missing opening quote, an unknown escape, a \x without two hex digits, or text
    // that ends before the closing quote. For example, \x1F gives 1*16+15 = 31.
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
        default:
            return false;
        }
    }
    return false;
}

// Applies the same test as appendQuoted's \x escape. parse uses it to refuse raw control bytes in
// key lines, which serialize writes unescaped.
bool hasControl(std::string_view text)
{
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

// For example, "reg" gives ".", "/x" gives "/" and "/a/b/c" gives "/a/b".
std::string folderOf(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Creates missing ancestors first, each with mode 0700. An existing non-folder fails. EEXIST is
// accepted in case another process created the folder in between. The recursion ends because the
// folder of "/" is "/" itself.
bool makeFolders(const std::string& folder)
{
    struct stat st
    {
    };
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& text)
{
    // Loops over short writes and retries after EINTR, so the whole text is written or false is
    // returned.
    size_t done = 0;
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

// The other file's indexes point into its own deque, so they are rebuilt over the copied keys
// rather than copied.
RegistryFile::RegistryFile(const RegistryFile& other) : m_keys(other.m_keys)
{
    rebuildIndexes();
}

RegistryFile& RegistryFile::operator=(const RegistryFile& other)
{
    if (this != &other) {
        m_keys = other.m_keys;
        rebuildIndexes();
    }
    return *this;
}

void RegistryFile::rebuildIndexes()
{
    m_keyIndex.clear();
    m_valueIndex.clear();
    for (Key& key : m_keys) {
        m_keyIndex.emplace(key.path, &key);
        for (Value& v : key.values)
            m_valueIndex.emplace(ValueSlot(&key, v.name), &v);
    }
}

void RegistryFile::clear()
{
    m_valueIndex.clear();
    m_keyIndex.clear();
    m_keys.clear();
}

// FNV-1a over the lower-case bytes from a start that differs per process, then mixed: a file cannot be made to
// collide in the index of a reader whose start it does not know.
size_t RegistryFile::NameHash::operator()(std::string_view name) const
{
    // The seed is drawn once per process and mixed with the FNV offset basis. Lower-casing each
    // byte makes names that differ only in ASCII case hash alike.
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^ 0xcbf29ce484222325ULL;
    }();
    uint64_t h = seed;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(lower(c))) * 0x100000001b3ULL;
    // Folds the high bits into the low ones, so bucket choice depends on the whole hash and not
    // only on the last bytes hashed.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

size_t RegistryFile::NameHash::operator()(const ValueSlot& slot) const
{
    // Mixes in the key's address, so the same value name under two different keys lands in
    // different buckets.
    return (*this)(slot.second) ^ (std::hash<const Key*>()(slot.first) * 0x9e3779b97f4a7c15ULL);
}

// Drops leading separators, collapses runs of them and drops a trailing one. For example,
// "\\A\\\\B\\" becomes "A\B", and a path of only backslashes becomes empty.
std::string RegistryFile::normalizePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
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

bool RegistryFile::withinLimits(std::string_view path)
{
    // Separators number one less than the levels, so "A\B\C" has 2 and passes while MaxKeyDepth is
    // above 2.
    return path.size() <= MaxKeyLength && static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) < MaxKeyDepth;
}

bool RegistryFile::parse(std::string_view text)
{
    clear();
    bool headerSeen = false;
    Key* current = nullptr;
    // Text over MaxFileSize is rejected before any line is read.
    bool damaged = text.size() > MaxFileSize;
    std::string name;
    std::string data;
    size_t start = 0;
    while (start < text.size() && !damaged) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts CRLF line ends as well as LF.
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
            // "[]", "[\\]" and a line without a closing ']' all give an empty path and mark the
            // file damaged.
            const std::string path =
                line.size() > 2 && line.back() == ']' ? normalizePath(line.substr(1, line.size() - 2)) : "";
            damaged = path.empty() || hasControl(line) || !withinLimits(path);
            // A repeated section for the same path merges into the key created the first time.
            current = damaged ? nullptr : &ensureNormalizedKey(path);
            continue;
        }
        size_t pos = 0;
        name.clear();
        // '@' stands for the default value, stored under the empty name, as serialize writes it.
        if (line.front() == '@')
            pos = 1;
        else if (!readQuoted(line, pos, name))
            damaged = true;
        // A value line before any key line, or one without '=' after its name, damages the file.
        damaged = damaged || !current || pos >= line.size() || line[pos] != '=';
        if (!damaged) {
            ++pos;
            // Nothing, not even a space, may follow the closing quote of the data.
            damaged = !readQuoted(line, pos, data) || pos != line.size();
        }
        // When a value name repeats within a key, the later line overwrites the data of the
        // earlier one.
        if (!damaged)
            setValueIn(*current, name, data);
    }
    if (damaged) {
        // A single bad line empties the whole file, so callers never see a partly read hive.
        clear();
        return false;
    }
    // No header is only fine for a file without any content.
    return headerSeen || m_keys.empty();
}

std::string RegistryFile::serialize() const
{
    // Writes the keys in deque order, which puts parents before children as ensureNormalizedKey
    // added them, so parse recreates the same order.
    std::string out(Header);
    out += '\n';
    for (const Key& key : m_keys) {
        out += '[';
        out += key.path;
        out += "]\n";
        for (const Value& v : key.values) {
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
    clear();
    // Not a link, and no waiting: a FIFO or a device in the hive's place must not hold up the reader.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // A hive that does not exist yet reads as empty and counts as success.
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        setError(error,
                 fileName + ": " + (errno == ELOOP ? "a symbolic link, not a registry file" : std::strerror(errno)));
        return false;
    }
    struct stat st
    {
    };
    // Only a regular file within MaxFileSize is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > MaxFileSize) {
        ::close(fd);
        setError(error, fileName + ": not a registry file");
        return false;
    }
    std::string text;
    char buffer[8192];
    // Stops once more than MaxFileSize has been read. A file that grew after fstat then fails
    // parse's size check instead of being read in full.
    while (text.size() <= MaxFileSize) {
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
    }
    ::close(fd);
    if (!parse(text)) {
        setError(error, fileName + ": damaged registry file, read as empty");
        return false;
    }
    return true;
}

bool RegistryFile::save(const std::string& fileName, unsigned mode, std::string* error, bool toDisk) const
{
    const std::string text = serialize();
    // Refuses to write anything that load would later reject, so a saved file always reads back.
    if (text.size() > MaxFileSize ||
        !std::all_of(m_keys.begin(), m_keys.end(), [](const Key& k) { return withinLimits(k.path); })) {
        setError(error, fileName + ": the registry would be too big to read back");
        return false;
    }
    const std::string folder = folderOf(fileName);
    if (!makeFolders(folder)) {
        setError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    const auto slash = fileName.rfind('/');
    // For example, "/d/HKEY_CURRENT_USER.reg" gets the temporary name
    // "/d/.HKEY_CURRENT_USER.reg.XXXXXX". Because it sits in the same folder, the rename replaces
    // the target in one step, and readers see either the old file or the new one.
    std::string temp = folder + "/." + fileName.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    // fchmod sets the requested mode whatever the umask is. The fsync runs only when toDisk is
    // set.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, text) && (!toDisk || ::fsync(fd) == 0);
    // Keeps the errno of the step that failed before close can overwrite it.
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok || ::rename(temp.c_str(), fileName.c_str()) != 0) {
        setError(error, fileName + ": " + std::strerror(ok ? errno : savedErrno));
        ::unlink(temp.c_str());
        return false;
    }
    if (!toDisk)
        return true;
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder is best effort: when the folder cannot be opened or synced, the save
    // still succeeds.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

const RegistryFile::Key* RegistryFile::findKey(std::string_view path) const
{
    // Normalizes first, so "A\\B\" finds the key stored as "A\B".
    const auto it = m_keyIndex.find(normalizePath(path));
    return it == m_keyIndex.end() ? nullptr : it->second;
}

RegistryFile::Key& RegistryFile::ensureKey(std::string_view path)
{
    return ensureNormalizedKey(normalizePath(path));
}

RegistryFile::Key& RegistryFile::ensureNormalizedKey(std::string_view path)
{
    // The path must already be normalized. For "A\B\C" with none present, the deque gains "A",
    // then "A\B", then "A\B\C".
    if (const auto it = m_keyIndex.find(path); it != m_keyIndex.end())
        return *it->second;
    // Parents exist as keys of their own, as in the registry; they come first.
    for (size_t sep = path.find('\\'); sep != std::string_view::npos; sep = path.find('\\', sep + 1)) {
        const std::string_view parent = path.substr(0, sep);
        if (m_keyIndex.find(parent) == m_keyIndex.end()) {
            // emplace_back on a deque keeps existing elements in place, so the pointers already in
            // both indexes stay valid.
            Key& key = m_keys.emplace_back(Key{std::string(parent), {}});
            m_keyIndex.emplace(key.path, &key);
        }
    }
    Key& key = m_keys.emplace_back(Key{std::string(path), {}});
    m_keyIndex.emplace(key.path, &key);
    return key;
}

const std::string* RegistryFile::value(std::string_view keyPath, std::string_view valueName) const
{
    const Key* key = findKey(keyPath);
    if (!key)
        return nullptr;
    // Returns nullptr both for a missing key and for a missing value. The pointer stays valid only
    // until the value or its key is changed or removed.
    const auto it = m_valueIndex.find(ValueSlot(key, valueName));
    return it == m_valueIndex.end() ? nullptr : &it->second->data;
}

void RegistryFile::setValue(std::string_view keyPath, std::string_view valueName, std::string_view data)
{
    setValueIn(ensureKey(keyPath), valueName, data);
}

void RegistryFile::setValueIn(Key& key, std::string_view valueName, std::string_view data)
{
    // An existing value keeps its stored name spelling and its position; only its data is
    // replaced.
    if (const auto it = m_valueIndex.find(ValueSlot(&key, valueName)); it != m_valueIndex.end()) {
        it->second->data = std::string(data);
        return;
    }
    Value& v = key.values.emplace_back(Value{std::string(valueName), std::string(data)});
    m_valueIndex.emplace(ValueSlot(&key, v.name), &v);
}

bool RegistryFile::deleteValue(std::string_view keyPath, std::string_view valueName)
{
    const auto keyIt = m_keyIndex.find(normalizePath(keyPath));
    if (keyIt == m_keyIndex.end())
        return false;
    Key& key = *keyIt->second;
    const auto it = m_valueIndex.find(ValueSlot(&key, valueName));
    if (it == m_valueIndex.end())
        return false;
    const Value* value = it->second;
    m_valueIndex.erase(it); // before the value goes: the index views its name
    key.values.remove_if([value](const Value& v) { return &v == value; });
    return true;
}

bool RegistryFile::deleteKey(std::string_view path)
{
    const std::string normalized = normalizePath(path);
    // The empty path, meaning the root, is refused, like a missing key.
    if (normalized.empty() || !findKey(normalized))
        return false;
    // Matches the key and its descendants, with case folded. For example, deleting "A\B" removes
    // "a\b" and "A\B\C" but keeps "A\BC".
    const auto below = [&normalized](const Key& key) {
        return sameName(std::string_view(key.path).substr(0, normalized.size()), normalized) &&
               (key.path.size() == normalized.size() || key.path[normalized.size()] == '\\');
    };
    // The kept keys move into a new deque, so their addresses change and both indexes must be
    // rebuilt afterwards.
    std::deque<Key> kept;
    for (Key& key : m_keys) {
        if (!below(key))
            kept.push_back(std::move(key));
    }
    m_keys = std::move(kept);
    rebuildIndexes();
    return true;
}
