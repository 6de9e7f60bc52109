#pragma once

// Standard C++ only: the companion printer's backend reads hives with this too.

#include <string>
#include <string_view>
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
        std::vector<Value> values;
    };

    /** Parses a hive. Anything malformed makes the whole text read as an empty hive; returns false then. */
    bool parse(std::string_view text);
    /** The text form that parse() reads back unchanged. */
    std::string serialize() const;

    /** Reads the file; a missing file is an empty hive (true). A damaged or unreadable file is an empty hive and
        false, with the reason in `error`. */
    bool load(const std::string& fileName, std::string* error = nullptr);
    /** Writes the file atomically: a temporary file in the same folder, flushed to disk, then renamed over the
        old one, so that a reader sees either the old or the new text. Creates missing folders. `mode` is applied
        to the new file. Returns false with the reason in `error`. */
    bool save(const std::string& fileName, unsigned mode = 0600, std::string* error = nullptr) const;

    /** The key, or nullptr. */
    const Key* findKey(std::string_view path) const;
    /** The key, created (with its missing parents) when absent. */
    Key& ensureKey(std::string_view path);
    /** The value's data, or nullptr when the key or the value does not exist. */
    const std::string* value(std::string_view keyPath, std::string_view valueName) const;
    /** Sets a value, creating the key when absent. */
    void setValue(std::string_view keyPath, std::string_view valueName, std::string_view data);

    const std::vector<Key>& keys() const { return m_keys; }
    void clear() { m_keys.clear(); }

    /** "a\\b\\" → "a\b": single separators, none at either end. */
    static std::string normalizePath(std::string_view path);
    /** ASCII case-insensitive equality. */
    static bool sameName(std::string_view a, std::string_view b);

private:
    std::vector<Key> m_keys;
};
