#pragma once

// The shared test-data types, declared before any test of a batch can use one undeclared.
#include "support/TestMetaTypes.h"

#include <QObject>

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
