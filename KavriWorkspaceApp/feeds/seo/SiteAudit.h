#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QSslCertificate;

// The website page's own look at a site and the shaping of Google's figures about it: one
// audit of the page (its answer, markup, https, certificate, robots.txt and sitemap) and the
// pure functions that turn PageSpeed Insights and Search Console answers into the card's
// dictionaries. Nothing here keeps state; every function may run on any thread, except run(),
// which starts on the main thread.
namespace SiteAudit {

// One row of a Search Console analytics answer.
struct Row {
    QStringList keys; // the dimension values, in the order asked for
    double clicks = 0;
    double impressions = 0;
    double ctr = 0; // a fraction: 0.05 is 5 %
    double position = 0;
    friend bool operator==(const Row &, const Row &) = default;
};

// Limits of one audit, beside the code they bound.
inline constexpr qsizetype pageCap = 2'000'000;
inline constexpr qsizetype robotsCap = 200'000;
inline constexpr qsizetype sitemapCap = 5'000'000;
inline constexpr qsizetype headChars = 200'000;
inline constexpr qsizetype plainCap = 65'536; // the plain-http twin: only its final address counts
inline constexpr double pageSeconds = 20;
inline constexpr double plainSeconds = 15;
inline constexpr double robotsSeconds = 15; // robots.txt and the sitemap, each as a whole
inline constexpr int maxRedirects = 10;

// What a run may be pointed at besides the address.
struct RunOptions {
    // The TLS set-up (trusted roots); the system's when none.
    std::optional<QSslConfiguration> tls;
    // The port the plain-http twin of an https address is asked on; the address's own when
    // none (a test serves plain http on a second port).
    std::optional<int> plainPort;
};

// "Mozilla/5.0 (Macintosh) Quillmor-SEO/1.0 (+<home page>)".
QString userAgent();

// Audits the page at `url` (already normalized): the audit dictionary, or none when `url`
// has no host, the page request fails or does not answer HTTP. Never throws.
QCoro::Task<std::optional<QJsonObject>> run(QString url, RunOptions options = {});

// The tidy absolute address for what the user typed ("Example.com#x" gives
// "https://example.com/"); empty when it is no usable web address.
QString normalized(const QString &typed);
// A page title as shown: three entities decoded, white space runs made one space, trimmed.
QString clean(const QString &title);
// The content of the first meta tag whose `attribute` ("name", "property") is `key`; none
// when there is no such tag. A pattern that cannot be built or runs into the matcher's
// limit counts as no match.
std::optional<QString> meta(const QString &key, const QString &markup, const QString &attribute);
// The lines of a text file, split at every kind of line break, empty ones dropped.
QStringList lines(const QString &text);
// Whether a robots.txt forbids every crawler the whole site.
bool blocksEverything(const QString &robots);

// One check row: {"id", "label", "state", "detail"}.
QJsonObject checkRow(const char *id, const char *label, const char *state, const QString &detail = QString());
// What the page's markup says: its title and the check rows about the markup, in the
// audit's order (title, description, h1, indexable, canonical, lang, viewport, social).
struct Markup {
    QString title;
    QList<QJsonObject> checks;
};
Markup markup(const QString &page);
// How many times "<loc>" (any case) stands in a sitemap.
qsizetype locCount(const QByteArray &sitemap);
// Whole days from `now` until `certificate` expires, cut toward zero; none when it has no
// expiry date.
std::optional<qint64> certDays(const QSslCertificate &certificate, const QDateTime &now);
// The rows sorted "fail", "warn", "ok" (others last), each group in its order, with the
// counts and the other members of the audit dictionary.
QJsonObject result(QList<QJsonObject> checks, int status, qint64 ms, const QString &title, std::optional<qint64> days,
                   const QDateTime &at);

// ---- Google's figures

// One strategy's PageSpeed dictionary of a PageSpeed Insights answer.
QJsonObject pageSpeed(const QJsonObject &answer);
// Google's error text in an answer body; none when it carries none.
std::optional<QString> googleError(const QByteArray &body);
// The Search Console property for `site` among the account's `properties`: a domain
// property before any URL-prefix one, else the longest prefix; none when none covers it.
std::optional<QString> matchProperty(const QString &site, const QStringList &properties);
// The day of `at` as Search Console counts days ("yyyy-MM-dd" in Los Angeles).
QString day(const QDateTime &at);
// The rows of an analytics answer; none when it is not such an answer.
QList<Row> rows(const QByteArray &body);
// The card's Search Console dictionary (without "property").
QJsonObject searchConsole(const QList<Row> &days, const std::optional<Row> &total, const std::optional<Row> &prev,
                          const QList<Row> &queries, const QDateTime &start, const QDateTime &end);
// A click count for the glance line: "999", "1.2k", "12k".
QString shortCount(qint64 count);

} // namespace SiteAudit
