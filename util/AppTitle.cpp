/*
 * Holds one mutable title, starting as ProductTitle, read by AppTitle and replaced by
 * SetAppTitleText.
 */
#include "util/AppTitle.h"

namespace {
QString& title()
{
    static QString value = ProductTitle;
    return value;
}
} // namespace

QString AppTitle()
{
    return title();
}

void SetAppTitleText(const QString& text)
{
    title() = text;
}
