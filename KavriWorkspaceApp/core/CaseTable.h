#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// The cases of an enumeration with the names they are stored and shown by, in the
// enumeration's order. One table gives both directions and the list of cases; beside each
// table, static_assert(CaseTables::listsEveryCase(table, lastCase)) keeps it complete.
template<typename E, std::size_t N>
using CaseTable = std::array<std::pair<E, const char *>, N>;

namespace CaseTables {

template<typename E, std::size_t N>
QString name(const CaseTable<E, N> &table, E value)
{
    for (const auto &[e, name] : table) {
        if (e == value)
            return QLatin1String(name);
    }
    return {};
}

// The case named exactly `name` (letter case counts), or none.
template<typename E, std::size_t N>
std::optional<E> fromName(const CaseTable<E, N> &table, const QString &name)
{
    for (const auto &[e, n] : table) {
        if (name == QLatin1String(n))
            return e;
    }
    return std::nullopt;
}

template<typename E, std::size_t N>
QList<E> cases(const CaseTable<E, N> &table)
{
    QList<E> list;
    list.reserve(qsizetype(N));
    for (const auto &row : table)
        list.append(row.first);
    return list;
}

template<typename E, std::size_t N>
QStringList names(const CaseTable<E, N> &table)
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (const auto &row : table)
        list.append(QLatin1String(row.second));
    return list;
}

// True when the table holds every case from the first to `last` once, in declaration
// order (the enumeration numbers its cases from 0 without gaps).
template<typename E, std::size_t N>
constexpr bool listsEveryCase(const CaseTable<E, N> &table, E last)
{
    if (std::size_t(last) + 1 != N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (std::size_t(table[i].first) != i)
            return false;
    }
    return true;
}

} // namespace CaseTables
