#include "LocalCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace nelvo {

namespace {

// The code page keeps ASCII as it is, and most texts that pass through here (settings, numbers,
// requests) are nothing else: they need no converter, which costs more to open than they take to convert.
bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QByteArray encodeLocal(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString decodeLocal(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

std::optional<QString> decodeLocalStrict(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // A settings file is read line by line at every look-up: each thread keeps its converter. It keeps
    // nothing between texts (stateless); only its error mark stays, so one that met an error is replaced.
    thread_local std::optional<QStringDecoder> decoder;
    if (!decoder || decoder->hasError())
        decoder.emplace("GB18030", QStringConverter::Flag::Stateless);
    QString text = decoder->decode(bytes);
    if (decoder->hasError())
        return std::nullopt;
    return text;
}

} // namespace nelvo
