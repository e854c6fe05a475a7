#include <QTest>

#include "RecordStore.h"
#include "ServerAddress.h"

using namespace tarnvale;

class ServerAddressTest : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void readsTheUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("masked"); // as the configuration shows it
        // clang-format off
        QTest::newRow("everything") << "postgresql://clerk:s3cr%40t@yard-server:5433/yard"
            << "yard-server" << 5433 << "clerk" << "yard" << "postgresql://clerk@yard-server:5433/yard"
            << "postgresql://clerk:****@yard-server:5433/yard";
        QTest::newRow("short scheme, any case, defaults left to libpq") << "POSTGRES://db.example/yard"
            << "db.example" << -1 << "" << "yard" << "postgres://db.example/yard" << "POSTGRES://db.example/yard";
        QTest::newRow("socket folder and port as options") << "postgresql://pg@/yard?host=/run/pg%20sock&port=55437&password=x:y"
            << "/run/pg sock" << 55437 << "pg" << "yard" << "postgresql://pg@/yard?host=/run/pg%20sock&port=55437"
            << "postgresql://pg@/yard?host=/run/pg%20sock&port=55437&password=****";
        QTest::newRow("options passed on") << "postgresql://h/y?sslmode=require&dbname=other"
            << "h" << -1 << "" << "other" << "postgresql://h/other?sslmode=require" << "postgresql://h/y?sslmode=require&dbname=other";
        QTest::newRow("several hosts and ports") << "postgresql://clerk@a.lot:5432,b.lot:5433/yard?target_session_attrs=read-write"
            << "a.lot,b.lot" << -1 << "clerk" << "yard" << "postgresql://clerk@/yard?host=a.lot,b.lot&port=5432,5433&target_session_attrs=read-write"
            << "postgresql://clerk@a.lot:5432,b.lot:5433/yard?target_session_attrs=read-write";
        QTest::newRow("service and certificate") << "postgres:///yard?service=lot&sslmode=verify-full&sslrootcert=/etc/ssl/yard%20root.crt"
            << "" << -1 << "" << "yard" << "postgres:///yard?service=lot&sslmode=verify-full&sslrootcert=/etc/ssl/yard%20root.crt"
            << "postgres:///yard?service=lot&sslmode=verify-full&sslrootcert=/etc/ssl/yard%20root.crt";
        QTest::newRow("keyword=value form") << "host=yard-server  dbname=yard user=clerk password='s3 cr\\'t' sslmode=verify-full"
            << "yard-server" << -1 << "clerk" << "yard" << "postgresql://clerk@yard-server/yard?sslmode=verify-full"
            << "host=yard-server  dbname=yard user=clerk password=**** sslmode=verify-full";
        // clang-format on
    }
    void readsTheUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QVERIFY(ServerAddress::isServerAddress(uri));
        const std::optional<ServerAddress> address = ServerAddress::parse(uri);
        QVERIFY(address);
        QTEST(address->host(), "host");
        QTEST(address->port(), "port");
        QTEST(address->user(), "user");
        QTEST(address->databaseName(), "database");
        QCOMPARE(address->shown(), shown);
        QCOMPARE(RecordStore::shownPath(uri), shown);
        QTEST(ServerAddress::masked(uri), "masked");
        // The mask left in the box gives the password back, also where another part changed;
        // a password typed anew is kept.
        const QString moved = ServerAddress::masked(uri).replace("/yard", "/lot2");
        QCOMPARE(ServerAddress::unmasked(moved, uri), QString(uri).replace("/yard", "/lot2"));
        QCOMPARE(ServerAddress::unmasked(QString(moved).replace("****", "new"), uri),
                 QString(moved).replace("****", "new"));
        // The full form reads back as the same server.
        QCOMPARE(ServerAddress::parse(address->uri())->shown(), shown);
    }

    void refusesWithoutEchoingThePassword_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("not a server") << "/srv/yard/data.dll";
        QTest::newRow("port out of range") << "postgresql://u:hunter2@h/y?port=70000";
        QTest::newRow("misspelt option") << "postgresql://u@h/y?passwd=hunter2";
        QTest::newRow("bad authority") << "postgresql://u:hunter2@h:port/y";
        QTest::newRow("unknown keyword") << "host=h passwd=hunter2";
        QTest::newRow("unclosed quote") << "host=h password='hunter2";
        QTest::newRow("a semicolon") << "postgresql://h/y?application_name=hunter2;x";
    }
    void refusesWithoutEchoingThePassword()
    {
        QFETCH(QString, uri);
        QString error;
        QVERIFY(!ServerAddress::parse(uri, &error) && !error.isEmpty());
        QVERIFY(!error.contains(QLatin1String("hunter2")));
        QVERIFY(!RecordStore::shownPath(uri).contains(QLatin1String("hunter2")));
    }
};

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "ServerAddress_test.moc"
