#include <QtTest>
class T : public QObject { Q_OBJECT private slots: void none() { QSKIP("written next"); } };
QTEST_GUILESS_MAIN(T)
#include "tst_platform.moc"
