#pragma once

// The shared test-data types, declared before any test of a batch can use one undeclared.
#include "support/TestMetaTypes.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Every test class of an area registers itself with QUILLMOR_TEST(Class); the area's one
// executable runs them all (set QUILLMOR_TEST_CLASS to run one). The environment is fixed
// before any class runs: temporary XDG folders, the C locale, UTC, offscreen widgets.
namespace TestMain {
using Factory = std::function<std::unique_ptr<QObject>()>;
struct Registration {
    Registration(const char *name, Factory factory);
};
} // namespace TestMain

#define QUILLMOR_TEST(Class) \
    static const TestMain::Registration quillmorTestRegistration_##Class(#Class, [] { return std::unique_ptr<QObject>(new Class); });

// CI runs the suite on two busy cores, where a fake tool can take a second to start and a
// loopback handshake as long: the plain QTRY checks wait up to 30 s instead of Qt's 5 s. A
// check that holds still ends the moment it does; only a failing one takes longer to say so.
#define QUILLMOR_TRY_MS 30000
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, QUILLMOR_TRY_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, QUILLMOR_TRY_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, QUILLMOR_TRY_MS)
