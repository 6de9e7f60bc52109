// Reads hive files of 1 MB shaped the way that costs the reader most, and an ordinary hive, as the printer reads
// the hive of whoever prints. Reports the seconds per read (best of several) and the memory the hive then holds.
#include "registry/RegistryFile.h"

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>

namespace {

std::string header()
{
    return "Tamberlyn Registry 1\n";
}

// Keys at the depth and length limits, each with parents of its own.
std::string deepKeys(size_t size)
{
    std::string text = header();
    for (int i = 0; text.size() + RegistryFile::MaxKeyLength + 16 < size; ++i) {
        std::string path = std::to_string(100000000 + i);
        path += std::string(RegistryFile::MaxKeyLength - path.size() - 2 * (RegistryFile::MaxKeyDepth - 1), 'k');
        for (size_t d = 1; d < RegistryFile::MaxKeyDepth; ++d)
            path += "\\k";
        text += "[" + path + "]\n\"v\"=\"1\"\n";
    }
    return text;
}

std::string manyValues(size_t size)
{
    std::string text = header() + "[Software\\Tamberlyn PDF Writer]\n";
    for (int i = 0; text.size() + 40 < size; ++i)
        text += "\"Value " + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
    return text;
}

// One key nested as deep as the file is long: over the limit, so it reads as damaged.
std::string oneNestedKey(size_t size)
{
    std::string text = header() + "[";
    while (text.size() + 4 < size)
        text += "a\\";
    return text + "a]\n";
}

std::string ordinary()
{
    RegistryFile file;
    file.setValue("Software\\Tamberlyn PDF Writer", "OutputFile", "/home/ann/Documents/out/letter to the bank.pdf");
    file.setValue("Software\\Tamberlyn PDF Writer", "BypassSaveAs", "1");
    return file.serialize();
}

// Bytes that malloc has handed out and not yet got back.
size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

void measure(const char* name, const std::string& text)
{
    double best = 1e9;
    size_t keys = 0;
    bool ok = false;
    for (int run = 0; run < 5; ++run) {
        RegistryFile file;
        const auto start = std::chrono::steady_clock::now();
        ok = file.parse(text);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        keys = file.keys().size();
    }
    // What the hive holds once read.
    size_t held = 0;
    {
        const size_t before = heapInUse();
        RegistryFile file;
        file.parse(text);
        held = heapInUse() - before;
    }
    std::printf("%-34s %8zu bytes  %-7s %7zu keys  %9.4f s  %7.1f MB\n", name, text.size(), ok ? "read" : "damaged",
                keys, best, held / 1048576.0);
}

} // namespace

int main()
{
    constexpr size_t Size = RegistryFile::MaxFileSize;
    std::printf("%-34s %14s  %-7s %12s  %11s  %10s\n", "hive", "size", "result", "", "per read", "memory");
    measure("ordinary (two values)", ordinary());
    measure("1 MB of keys at the limits", deepKeys(Size));
    measure("1 MB of values in one key", manyValues(Size));
    measure("one key nested 1 MB deep", oneNestedKey(Size));
    return 0;
}
