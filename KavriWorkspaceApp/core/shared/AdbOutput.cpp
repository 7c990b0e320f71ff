/*
 * Parses the text the adb tool prints into the values AdbBridge's operations return. Each function
 * works on the printed text alone, so captured output can be fed to it directly. Text that does
 * not parse gives none, an empty list or false, never an error.
 */
#include "core/shared/AdbOutput.h"

#include "foundation/TextCut.h"
#include "foundation/TextLines.h"
#include "foundation/TextTrim.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QStringList AdbOutput::usbSerials(QStringView text)
{
    const QList<QStringView> lines = text.split(u'\n', Qt::SkipEmptyParts);
    QStringList serials;
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the tool's header
        const QStringList fields = lines.at(i).toString().split(blanks, Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields.at(1) == u"device" && !fields.at(0).contains(u':'))
            serials.append(fields.at(0)); // an address with a port is a device on the network
    }
    return serials;
}

bool AdbOutput::isPersistent(QStringView text)
{
    const QStringList lines = TextLines::nonEmpty(text);
    // Both lines must match, so port 5555 with debugging off gives false, and so does output with
    // fewer than two non-empty lines.
    return lines.size() >= 2 && TextTrim::spacesAndTabs(lines.at(0)) == u"5555"
           && TextTrim::spacesAndTabs(lines.at(1)) == u"1";
}

std::optional<NamedVersion> AdbOutput::packageVersion(QStringView text)
{
    static const QRegularExpression codeLine(QStringLiteral("versionCode=(\\d+)"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression nameLine(QStringLiteral("versionName=(\\S+)"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch code = codeLine.match(text);
    const QRegularExpressionMatch name = nameLine.match(text);
    if (!code.hasMatch() || !name.hasMatch())
        return std::nullopt;
    bool fits = false;
    // A code too large for qint64 still yields the version name, with code 0.
    const qint64 number = code.capturedView(1).toLongLong(&fits); // C locale digits only
    return NamedVersion{name.captured(1), fits ? number : 0};
}

std::optional<QString> AdbOutput::firewallAllowing(QStringView text)
{
    for (const QStringView line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(u"-s ") || !line.contains(u"RETURN"))
            continue;
        const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
        const qsizetype flag = words.indexOf(QStringView(u"-s"));
        if (flag < 0 || flag + 1 >= words.size())
            return std::nullopt;
        const QList<QStringView> pieces = words.at(flag + 1).split(u'/', Qt::SkipEmptyParts);
        return pieces.isEmpty() ? QString() : pieces.first().toString();
    }
    return std::nullopt;
}

std::optional<QString> AdbOutput::resolvedHome(QStringView text)
{
    const QList<QStringView> lines = text.split(u'\n', Qt::SkipEmptyParts);
    // Read from the last line up; the first trimmed line that holds a "/" and does not start with
    // "priority" is taken as the component.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed().toString();
        if (trimmed.contains(u'/') && !trimmed.startsWith(u"priority"))
            return trimmed;
    }
    return std::nullopt;
}

QString AdbOutput::quoted(QStringView text)
{
    return TextCut::first(text.trimmed().toString(), quoteLimit);
}

std::optional<double> AdbOutput::number(QStringView text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // The decimal point is always "."; only finite values come back.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
