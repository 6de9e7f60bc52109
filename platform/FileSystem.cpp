/*
 * Orders names without regard to case: upper-cased code units are compared first, and a shorter
 * prefix comes first.
 */
#include "platform/FileSystem.h"

bool NameBefore(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperCodeUnit(a[i].unicode());
        const char16_t y = UpperCodeUnit(b[i].unicode());
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Plain comparison settles ties, so "ABC" always comes before "abc".
    return a < b;
}
