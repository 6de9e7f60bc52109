#pragma once

// Standard C++ only: the companion printer's backend reads hives with this too.

#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/**
 * One hive of the registry as a text file:
 *
 *     Tamberlyn Registry 1
 *     [Software\Tamberlyn PDF Writer]
 *     "OutputFile"="/home/ann/out/a.pdf"
 *     @="the key's default value"
 *
 * Text is UTF-8. Inside quotes \\, \", \n, \r, \t and \xHH stand for the character. Key paths and value
 * names compare case-insensitively (ASCII), as the Windows registry does, and keep the spelling first used.
 *
 * The printer reads the hive of whoever prints, so a hostile file must not stall it: the file is read without
 * waiting (no FIFO or device), its size and its keys' depth and length are capped, and every lookup goes through
 * a hash index (with a hash seeded per process, so no file can be made to collide), so reading costs about as
 * much as the file is long.
 */
class RegistryFile final
{
public:
    struct Value
    {
        std::string name; // empty: the default value, written as @
        std::string data;
    };
    struct Key
    {
        std::string path; // "Software\Tamberlyn PDF Writer", without leading or trailing "\"
        std::list<Value> values;
    };

    RegistryFile() = default;
    RegistryFile(const RegistryFile& other);
    RegistryFile& operator=(const RegistryFile& other);
    RegistryFile(RegistryFile&&) = default;
    RegistryFile& operator=(RegistryFile&&) = default;

    /** A hive is a handful of keys and values: a bigger file, or a key deeper or longer than these, is not ours
        and reads as damaged. */
    static constexpr size_t MaxFileSize = 1024 * 1024;
    static constexpr size_t MaxKeyDepth = 16;
    static constexpr size_t MaxKeyLength = 512;

    /** Parses a hive. Anything malformed makes the whole text read as an empty hive; returns false then. */
    bool parse(std::string_view text);
    /** The text form that parse() reads back unchanged. */
    std::string serialize() const;

    /** Reads the file; a missing file is an empty hive (true). A damaged or unreadable file, one that is not a
        regular file (a FIFO, a device, a symbolic link) or one over the limits is an empty hive and false, with the
        reason in `error`. Never waits for a writer. */
    bool load(const std::string& fileName, std::string* error = nullptr);
    /** Writes the file atomically: a temporary file in the same folder, flushed to disk, then renamed over the
        old one, so that a reader sees either the old or the new text. Creates missing folders. `mode` is applied
        to the new file. Returns false with the reason in `error`, also when the hive is over the limits (it would
        not read back). `toDisk` false leaves the flush to the system: readers still see the old or the new text,
        but a power cut may lose the change (for values that only live as long as a run). */
    bool save(const std::string& fileName, unsigned mode = 0600, std::string* error = nullptr,
              bool toDisk = true) const;

    /** The key, or nullptr. */
    const Key* findKey(std::string_view path) const;
    /** The key, created (with its missing parents) when absent. */
    Key& ensureKey(std::string_view path);
    /** The value's data, or nullptr when the key or the value does not exist. */
    const std::string* value(std::string_view keyPath, std::string_view valueName) const;
    /** Sets a value, creating the key when absent. */
    void setValue(std::string_view keyPath, std::string_view valueName, std::string_view data);
    /** Removes a value; false when the key or the value does not exist. */
    bool deleteValue(std::string_view keyPath, std::string_view valueName);
    /** Removes a key with its values and all the keys below it; false when it does not exist. */
    bool deleteKey(std::string_view path);

    /** Every key, in the order first created; parents come before their sub-keys. */
    const std::deque<Key>& keys() const { return m_keys; }
    void clear();

    /** "a\\b\\" → "a\b": single separators, none at either end. */
    static std::string normalizePath(std::string_view path);
    /** ASCII case-insensitive equality. */
    static bool sameName(std::string_view a, std::string_view b);
    /** Whether a normalized key path keeps within MaxKeyDepth and MaxKeyLength. */
    static bool withinLimits(std::string_view path);

private:
    using ValueSlot = std::pair<const Key*, std::string_view>;
    struct NameHash
    {
        size_t operator()(std::string_view name) const;
        size_t operator()(const ValueSlot& slot) const;
    };
    struct SameName
    {
        bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
        bool operator()(const ValueSlot& a, const ValueSlot& b) const
        {
            return a.first == b.first && sameName(a.second, b.second);
        }
    };

    Key& ensureNormalizedKey(std::string_view path);
    void setValueIn(Key& key, std::string_view valueName, std::string_view data);
    void rebuildIndexes();

    // A deque and the lists keep every key and value where it is (also when the file is moved), so the indexes
    // view their names instead of holding copies.
    std::deque<Key> m_keys;
    std::unordered_map<std::string_view, Key*, NameHash, SameName> m_keyIndex;
    std::unordered_map<ValueSlot, Value*, NameHash, SameName> m_valueIndex;
};
