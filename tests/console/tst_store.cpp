/*
 * Runs one empty slot under QtTest, so it simply passes.
 */
#include "support/Support.h"

#include <QTest>

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(TestStore)
#include "tst_store.moc"
