#pragma once

#include <QTest>

namespace inkwright::testing {

// Processes events until the condition holds; false when it never does. The
// wait is long so that a loaded machine does not fail the test; a test that
// passes never waits for it to run out. Unlike QTRY_*, the caller reports
// the failure to gtest.
template <typename Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, 30000);
}

}  // namespace inkwright::testing
