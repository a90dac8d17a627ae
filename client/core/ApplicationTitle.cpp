/*
 * One function-local static holds the title; the getter returns it and the setter overwrites it.
 */
#include "ApplicationTitle.h"

namespace {
QString &title()
{
    static QString text;
    return text;
}
} // namespace

namespace nelvo {

QString applicationTitle()
{
    return title();
}

void setApplicationTitle(const QString &text)
{
    title() = text;
}

} // namespace nelvo
