#include "foundation/FormEncoding.h"

#include <QUrl>

#include <algorithm>

namespace FormEncoding {

QByteArray encode(const Fields &fields)
{
    QByteArray form;
    for (const auto &[name, value] : fields) {
        if (!form.isEmpty())
            form += '&';
        // QUrl's default set is exactly the unreserved characters: ALPHA DIGIT - . _ ~
        form += name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

QByteArray sorted(Fields fields)
{
    std::stable_sort(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return encode(fields);
}

} // namespace FormEncoding
