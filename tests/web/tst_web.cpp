// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>
class TestWeb : public QObject { Q_OBJECT };
QTEST_MAIN(TestWeb)
#include "tst_web.moc"
