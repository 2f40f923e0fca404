/*
 * One empty slot that passes, so the program tests nothing itself.
 */
#include <QTest>
class T : public QObject { Q_OBJECT private slots: void ok() {} };
QTEST_GUILESS_MAIN(T)
#include "test_placeholder.moc"
