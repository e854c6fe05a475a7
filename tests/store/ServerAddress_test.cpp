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
        // clang-format off
        QTest::newRow("everything") << "postgresql://clerk:s3cr%40t@yard-server:5433/yard"
            << "yard-server" << 5433 << "clerk" << "yard" << "postgresql://clerk@yard-server:5433/yard";
        QTest::newRow("short scheme, any case, defaults left to libpq") << "POSTGRES://db.example/yard"
            << "db.example" << -1 << "" << "yard" << "postgres://db.example/yard";
        QTest::newRow("socket folder and port as options") << "postgresql://pg@/yard?host=/run/pg%20sock&port=55437&password=x"
            << "/run/pg sock" << 55437 << "pg" << "yard" << "postgresql://pg@/yard?host=/run/pg%20sock&port=55437";
        QTest::newRow("options passed on") << "postgresql://h/y?sslmode=require&dbname=other"
            << "h" << -1 << "" << "other" << "postgresql://h/other?sslmode=require";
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
    }
    void refusesWithoutEchoingThePassword()
    {
        QFETCH(QString, uri);
        QString error;
        QVERIFY(!ServerAddress::parse(uri, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(QLatin1String("hunter2")));
        QVERIFY(!RecordStore::shownPath(uri).contains(QLatin1String("hunter2")));
    }

    void masksThePassword_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("a file") << "/srv/a:b@c/data.dll" << "/srv/a:b@c/data.dll";
        QTest::newRow("no password") << "postgresql://clerk@h/y" << "postgresql://clerk@h/y";
        QTest::newRow("empty password") << " postgres://u:@h/y?password=" << " postgres://u:@h/y?password=";
        QTest::newRow("user part") << "postgresql://u:p%40ss:w@h:5/y" << "postgresql://u:****@h:5/y";
        QTest::newRow("option, any case") << "postgresql://h/y?sslmode=require&PASSWORD=pw&port=5"
                                          << "postgresql://h/y?sslmode=require&PASSWORD=****&port=5";
    }
    void masksThePassword()
    {
        QFETCH(QString, text);
        QTEST(ServerAddress::masked(text), "masked");
    }
};

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "ServerAddress_test.moc"
