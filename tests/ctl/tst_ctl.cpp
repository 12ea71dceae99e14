// trivexctl, the program itself, against virtual modules on a pseudo-terminal in this process:
// chained words, refusals that send nothing, a script's JUnit and JSON reports read back,
// modules commissioned one after the other, and the faults a test station meets, each leaving
// a status, a report and a log row that say what happened; a bus heard by trivexctl listening
// only, and its capture read back by trivexctl and by Wireshark alike.

#include "sim/runtime/TapPty.h"
#include "support/Hex.h"
#include "support/Rows.h"
#include "support/VirtualBus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

using namespace trivex;

// What a test does while trivexctl runs.
struct Hooks {
    std::function<void()> onPrompt;                           // each "Connect module" line, before Enter
    std::function<void(const QString&, QProcess&)> onBusLine; // each line the bus logs
    bool closedInput = false;                                 // standard input ends at once
    QStringList wrapper;                                      // a program that runs trivexctl
    std::function<void(QProcess&)> whileRunning;              // once it has started
};

class tst_ctl : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void wordsDriveTheModuleOrAreRefused_data();
    void wordsDriveTheModuleOrAreRefused();
    void scriptReportsEachStep();
    void commissionsModulesOneAfterTheOther();
    void stationFaultsAreToldAndLeaveATrail_data();
    void stationFaultsAreToldAndLeaveATrail();
    void listeningHearsBothSidesAndWiresharkReadsItAlike();

private:
    // The modules ("101", "102:4800") on a bus behind a pseudo-terminal, answering answerMs
    // after a frame.
    void startBus(const QStringList& modules, int answerMs = 2);
    // Runs trivexctl on the bus with args; its exit status.
    int run(QStringList args, const Hooks& hooks = {});
    QString file(const QString& name) const;
    // The rows of a CSV log, header first.
    QStringList rows(const QString& name) const;

    QTemporaryDir folder_;
    std::unique_ptr<test::VirtualBus> bus_;
    QStringList busLog_;
    std::function<void(const QString&)> busHook_;
    QString out_;
    QString err_;
};

void tst_ctl::cleanup() {
    bus_.reset();
    busLog_.clear();
    for (const QString& name : QDir(folder_.path()).entryList(QDir::Files)) {
        QFile::remove(folder_.filePath(name));
    }
}

void tst_ctl::startBus(const QStringList& modules, int answerMs) {
    bus_.reset();
    bus_ = std::make_unique<test::VirtualBus>(modules, folder_.filePath("bus"), answerMs);
    connect(&bus_->pty, &sim::PtyBus::logged, this, [this](const QString& line) {
        busLog_ << line;
        if (busHook_) {
            busHook_(line);
        }
    });
}

QString tst_ctl::file(const QString& name) const {
    QFile in(folder_.filePath(name));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

QStringList tst_ctl::rows(const QString& name) const {
    return file(name).split('\n', Qt::SkipEmptyParts);
}

int tst_ctl::run(QStringList args, const Hooks& hooks) {
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TRIVEX_INI", folder_.filePath("trivex.ini"));
    ctl.setProcessEnvironment(environment);
    ctl.setWorkingDirectory(folder_.path());
    out_.clear();
    connect(&ctl, &QProcess::readyReadStandardOutput, this, [&] {
        while (ctl.canReadLine()) {
            const QString line = QString::fromUtf8(ctl.readLine());
            out_ += line;
            if (line.startsWith("Connect module")) {
                if (hooks.onPrompt) {
                    hooks.onPrompt();
                }
                ctl.write("\n");
            }
        }
    });
    err_.clear();
    connect(&ctl, &QProcess::readyReadStandardError, this,
            [&] { err_ += QString::fromUtf8(ctl.readAllStandardError()); });
    busHook_ = [&](const QString& line) {
        if (hooks.onBusLine && ctl.state() == QProcess::Running) {
            hooks.onBusLine(line, ctl);
        }
    };
    args.replaceInStrings("BUS", folder_.filePath("bus"));
    ctl.start(hooks.wrapper.isEmpty() ? TRIVEXCTL_PATH : hooks.wrapper[0],
              hooks.wrapper.isEmpty() ? args : hooks.wrapper.mid(1) + QStringList{TRIVEXCTL_PATH} + args);
    if (hooks.closedInput) {
        ctl.closeWriteChannel();
    }
    if (hooks.whileRunning && ctl.waitForStarted()) {
        hooks.whileRunning(ctl);
    }
    // The bus answers from this process's event loop while the program runs.
    if (!QTest::qWaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 60000)) {
        ctl.kill();
    }
    busHook_ = nullptr;
    out_ += QString::fromUtf8(ctl.readAllStandardOutput());
    err_ += QString::fromUtf8(ctl.readAllStandardError());
    return ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
}

void tst_ctl::wordsDriveTheModuleOrAreRefused_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // what the program says, "|" between parts
    QTest::addColumn<QString>("shown"); // the module's first line afterwards
    test::row("chained words", "select 101 text 1 HELLO text 2 THERE input release", 0,
              "ok .*select 101: UID 101 Connected|ok .*text 2 THERE\n|input: LOW|release: Device "
              "Disconnected|5 steps: 5 passed, 0 failed, 0 not run",
              "HELLO");
    test::row("a select not answered fails, the rest go on", "select 102 select 101 text 1 ON", 1,
              "FAIL .*select 102: Device Not Found|ok .*text 1 ON|3 steps: 2 passed, 1 failed", "ON");
    test::row("an address out of range", "select 101 select 256", 2,
              "argument 3: Address \"256\" refused: enter a whole number 0 to 255", "");
    test::row("a frame marker in text", "text 1 \u00EAB", 2, "argument 1: \u201C\u00EA\u201D cannot be typed",
              "");
    test::row("a line too long", "text 1 ABCDEFGHIJKLMNOPQ", 2, "holds 17 characters", "");
    test::row("an unknown word", "select 101 selekt 101", 2, "argument 3: unknown word \"selekt\"", "");
    test::row("an argument missing", "select 101 cursor 1", 2, "argument 3: cursor needs ROW COL", "");
    test::row("configuration while selected", "select 101 set-uid 120", 2,
              "set-uid 120 is refused while a module is selected \\(select 101 at argument 1\\)", "");
    test::row("bad hex", "send FE1", 2, "Bytes \"FE1\" refused", "");
    test::row("a port that is not there", "--port /dev/trivex-absent select 101", 3,
              "/dev/trivex-absent is not present", "");
    // The bus it was pointed at, or none: trivexctl never picks a device by itself.
    test::row("an empty port", "--port= set-uid 7", 2, "--port is empty", "");
    test::row("no port named", "--batch b1 set-uid 7", 2,
              "no port is named: give --port, or CommPort under \\[Settings\\]", "");
    test::row("an ini that is not there", "--ini nowhere.ini set-uid 7", 2,
              "--ini nowhere.ini: there is no such file", "");
    test::row("an ini that is a folder", "--ini . set-uid 7", 2, "--ini \\. is a directory", "");
    test::row("a URL with a password", "--port rfc2217://admin:s3cret@127.0.0.1:41999 set-uid 7", 2,
              "rfc2217://\\*\\*\\*@127.0.0.1:41999 holds a user name or password", "");
    for (const char* port : {"0", "65536", "-1", "+41", "4x", ""}) {
        QTest::addRow("URL port \"%s\"", port)
            << QStringLiteral("--port tcp://127.0.0.1:%1 set-uid 7").arg(port) << 2
            << QRegularExpression::escape(QStringLiteral("the port \"%1\", which is no number").arg(port))
            << "";
    }
    test::row("a URL with a path", "--port rfc2217://127.0.0.1:4001/dev/ttyS0 set-uid 7", 2, "holds a path",
              "");
    test::row("a speed for a raw network port", "--port tcp://127.0.0.1:4001 --speed 4800 select 101", 2,
              "raw network port, whose line runs at the server's speed", "");
}

void tst_ctl::wordsDriveTheModuleOrAreRefused() {
    QFETCH(QString, words);
    QFETCH(QString, said);
    QFETCH(QString, shown);
    startBus({"101"});
    const QStringList args =
        words.startsWith("--") ? words.split(' ') : QStringList{"--port", "BUS"} + words.split(' ');
    QTEST(run(args), "status");
    for (const QString& part : said.split('|')) {
        QVERIFY2((out_ + err_).contains(QRegularExpression(part)), qPrintable(out_ + err_));
    }
    QVERIFY2(!(out_ + err_).contains("s3cret"), qPrintable(err_));
    if (shown.isEmpty()) {
        QVERIFY2(busLog_.isEmpty(), qPrintable(busLog_.join('\n'))); // refused: not a byte sent
    } else {
        QCOMPARE(QString::fromStdString(bus_->bus.modules()[0].display.lineText(0)).trimmed(), shown);
    }
}

// A script with a failing expectation: every step is run and reported, as text, as JSON and
// in a JUnit report that reads back.
void tst_ctl::scriptReportsEachStep() {
    startBus({"101"});
    QFile script(folder_.filePath("check.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("# end-of-line check\n"
                 "select 150\n"
                 "expect no-answer\n"
                 "select 101\n"
                 "text 1 \"ON TEST\"   # a comment after a step\n"
                 "expect input high\n"
                 "release\n");
    script.close();
    QCOMPARE(run({"--port", "BUS", "--json", "--station", "EOL-3", "--report", "junit", "report.xml", "run",
                  "check.txt"}),
             1);
    QStringList outcomes;
    for (const QString& line : out_.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        const QJsonObject summary = object["summary"].toObject();
        outcomes << (summary.isEmpty()
                         ? QStringLiteral("%1 %2 %3")
                               .arg(object["where"].toString(), object["ok"].toBool() ? "ok" : "FAIL",
                                    object["outcome"].toString())
                         : QStringLiteral("summary %1/%2 status %3 at %4")
                               .arg(summary["passed"].toInt())
                               .arg(summary["total"].toInt())
                               .arg(summary["status"].toInt())
                               .arg(summary["station"].toString()));
    }
    QCOMPARE(outcomes,
             QStringList({"check.txt:2 ok Device Not Found, as expected", "check.txt:4 ok UID 101 Connected",
                          "check.txt:5 ok ", "check.txt:6 FAIL LOW, HIGH expected",
                          "check.txt:7 ok Device Disconnected", "summary 4/5 status 1 at EOL-3"}));
    QCOMPARE(QString::fromStdString(bus_->bus.modules()[0].display.lineText(0)),
             QStringLiteral("ON TEST         "));
    QXmlStreamReader xml(file("report.xml"));
    QStringList cases;
    QString suite;
    QString station;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"testsuite") {
            suite = QStringLiteral("%1 %2/%3")
                        .arg(xml.attributes().value("name"), xml.attributes().value("failures"),
                             xml.attributes().value("tests"));
        } else if (xml.name() == u"testcase") {
            cases << xml.attributes().value("name").toString();
        } else if (xml.name() == u"property" && xml.attributes().value("name") == u"time" &&
                   !cases.isEmpty()) {
            // Each test case carries its time with the UTC offset.
            QVERIFY2(QDateTime::fromString(xml.attributes().value("value").toString(), Qt::ISODateWithMs)
                             .offsetFromUtc() == QDateTime::currentDateTime().offsetFromUtc(),
                     qPrintable(xml.attributes().value("value").toString()));
        } else if (xml.name() == u"property" && xml.attributes().value("name") == u"station") {
            station = xml.attributes().value("value").toString();
        } else if (xml.name() == u"failure") {
            cases.last() += " FAILED: " + xml.attributes().value("message").toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(suite, QStringLiteral("check 1/5"));
    QCOMPARE(station, QStringLiteral("EOL-3"));
    QCOMPARE(cases.at(3), QStringLiteral("check.txt:6: expect input high FAILED: LOW, HIGH expected"));
    // A line of the script that is no step is refused, naming it, before anything is sent; the
    // report says so, in error.
    QVERIFY(script.open(QIODevice::Append));
    script.write("expect answer\nbacklight dim\n");
    script.close();
    busLog_.clear();
    QCOMPARE(run({"--port", "BUS", "--report", "junit", "report.xml", "run", "check.txt"}), 2);
    QVERIFY2(err_.contains("check.txt:9: Backlight \"dim\" refused"), qPrintable(err_));
    QVERIFY(busLog_.isEmpty());
    QVERIFY2(file("report.xml")
                 .contains(QRegularExpression("tests=\"1\" failures=\"0\" errors=\"1\".*<error message=\""
                                              "check.txt:9: Backlight",
                                              QRegularExpression::DotMatchesEverythingOption)),
             qPrintable(file("report.xml")));
}

// Three new modules, each at the factory's 101 and alone on the bus when the program asks for
// it, become 120 to 122 at 4800 bit/s with the screen given; a log row each, traced.
void tst_ctl::commissionsModulesOneAfterTheOther() {
    startBus({"101"});
    std::vector<sim::ModuleSettings> done;
    auto nextModule = [&] { // the one commissioned goes, a new one is connected
        if (bus_->bus.modules()[0].settings.address != 101) {
            done.push_back(bus_->bus.modules()[0].settings);
        }
        bus_->bus.modules().assign(1, sim::Module());
    };
    QCOMPARE(run({"--port",  "BUS",      "--operator", "kim", "--batch", "B7",       "commission",
                  "--first", "120",      "--count",    "3",   "--from",  "101",      "--speed",
                  "4800",    "--screen", "READY",      "",    "--log",   "batch.csv"},
                 Hooks{nextModule, {}, false, {}, {}}),
             0);
    done.push_back(bus_->bus.modules()[0].settings);
    QCOMPARE(done.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(done[i].address), 120 + i);
        QCOMPARE(done[i].lineSpeed, 4800);
        QCOMPARE(done[i].defaultScreen[0], std::uint8_t('R'));
    }
    const QStringList log = rows("batch.csv");
    QCOMPARE(log.size(), 4);
    QCOMPARE(
        log[0],
        QStringLiteral("time,address,speed,result,reply_ms,input,station,operator,batch,port,port_id,version,"
                       "config,sent"));
    QVERIFY2(log[3].contains(
                 QRegularExpression("^[-0-9T:.]+(Z|[+-][0-9:]+),122,4800,ok,[0-9.]+,LOW,[^,]+,kim,B7,.*/bus,"
                                    "[^,]+,[0-9.]+,[0-9a-f]{12},Set UID 122; Set Default Screen; Set Baud "
                                    "Rate 4800$")),
             qPrintable(log[3]));
    QVERIFY(out_.contains("3 modules: 3 passed, 0 failed, 0 not run"));
    // An address that already answers, late in the reply window as it may, is not given to
    // another module: nothing is configured.
    startBus({"122:4800"}, 60);
    busLog_.clear();
    QCOMPARE(run({"--port", "BUS", "commission", "--first", "122", "--count", "2", "--speed", "4800",
                  "--no-prompt"}),
             1);
    QVERIFY2(err_.contains("address 122 answers at 4800 bit/s (EE 7A): another module has it") &&
                 err_.contains("--first 122 --count 2"),
             qPrintable(err_));
    QVERIFY2(!busLog_.join('\n').contains("configuration"), qPrintable(busLog_.join('\n')));
}

void tst_ctl::stationFaultsAreToldAndLeaveATrail_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on standard error
    test::row("the port lost in a script", "lost", 3, "went away");
    test::row("a report that cannot be written", "report", 2, "the report cannot be written to /dev/full");
    test::row("a log that cannot be written", "log", 2,
              "the log /dev/full cannot be written: it is no regular file");
    test::row("a log row on a full disk", "full", 4,
              "the log row of module 1 of 2 \\(address 120\\) is missing");
    test::row("two modules at the address new ones answer at", "garbled", 1,
              "no clean acknowledge at 101 \\(EE 65 EE 65|no clean acknowledge at 101 \\(");
    test::row("two modules, found by the scan", "two", 1,
              "more than one module on the bus: 101 at 9600 bit/s; 102 at 9600 bit/s");
    test::row("standard input ends at the prompt", "eof", 5,
              "module 1 of 2 \\(address 120\\): interrupted before its configuration \\(standard input ended "
              "at a prompt\\)");
    // A signal as each configuration command reaches the bus: where it lands is the machine's
    // business; that the row tells it and the module is finished on resuming is the program's.
    test::row("SIGINT at Set UID", "set UID", 5, "SIGINT came\\); resume with the same command and --resume");
    test::row("SIGTERM at the screen", "set default screen", 5, "SIGTERM came");
    // ... and as the module answers the check at its new address: it is released.
    test::row("SIGHUP at the check", "address 120 -> selected", 5, "SIGHUP came");
}

void tst_ctl::stationFaultsAreToldAndLeaveATrail() {
    QFETCH(QString, fault);
    startBus(fault == "garbled" ? QStringList{"101", "101"}
             : fault == "two"   ? QStringList{"101", "102"}
                                : QStringList{"101"});
    QFile set(folder_.filePath("set.ini"));
    QVERIFY(set.open(QIODevice::WriteOnly));
    set.write("[LCD]\n");
    for (int cell = 1; cell <= 64; ++cell) {
        set.write(QStringLiteral("Custom%1=%2\n").arg(cell).arg(cell % 32).toUtf8());
    }
    set.close();
    const QStringList batch{"--port",  "BUS", "commission", "--first", "120",
                            "--count", "2",   "--from",     "101",     "--no-prompt"};
    const QStringList configured{"set UID", "set default screen", "load custom characters", "line speed"};
    auto configurations = [&] {
        return std::count_if(busLog_.begin(), busLog_.end(), [&](const QString& line) {
            return std::any_of(configured.begin(), configured.end(),
                               [&](const QString& c) { return line.contains(c); });
        });
    };
    Hooks hooks;
    QStringList args = batch;
    if (fault == "lost") {
        QFile script(folder_.filePath("s.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("select 101\npause 500\ninput\nrelease\n");
        script.close();
        args = {"--port", "BUS", "--report", "junit", "r.xml", "run", "s.txt"};
        hooks.onBusLine = [this](const QString& line, QProcess&) {
            if (line.contains("selected")) {
                QTimer::singleShot(0, this, [this] { bus_.reset(); });
            }
        };
    } else if (fault == "report") {
        args = {"--port", "BUS", "--report", "junit", "/dev/full", "select", "101"};
    } else if (fault == "log") {
        args << "--log"
             << "/dev/full";
    } else if (fault == "full") {
        // Room for the header and not for a row: the disk fills up after the first module.
        const int header =
            QStringLiteral("time,address,speed,result,reply_ms,input,station,operator,batch,port,port_id,"
                           "version,config,sent\n")
                .size();
        hooks.wrapper = QStringList{"prlimit", QStringLiteral("--fsize=%1").arg(header + 40)};
        args << "--log"
             << "full.csv";
    } else if (fault == "two") {
        args.removeAt(args.indexOf("--from") + 1);
        args.removeOne("--from");
    } else if (fault == "eof") {
        args.removeOne("--no-prompt");
        args << "--log"
             << "eof.csv";
        hooks.closedInput = true;
    } else if (configured.contains(fault) || fault.endsWith("selected")) {
        args = batch.mid(0, 6) + QStringList{"1",        "--from", "101", "--no-prompt", "--speed", "4800",
                                             "--screen", "A",      "B",   "--chars",     "set.ini"};
        const int signal = fault == "set default screen" ? SIGTERM
                           : fault.endsWith("selected")  ? SIGHUP
                                                         : SIGINT;
        hooks.onBusLine = [fault, signal](const QString& line, QProcess& ctl) {
            if (line.contains(fault)) {
                ::kill(static_cast<pid_t>(ctl.processId()), signal);
            }
        };
        args << "--log"
             << "s.csv";
    }
    QFETCH(int, status);
    QVERIFY2(run(args, hooks) == status, qPrintable(out_ + err_));
    QFETCH(QString, said);
    QVERIFY2(err_.contains(QRegularExpression(said)), qPrintable(err_));
    if (fault == "lost") {
        // The step that met the loss is in error, those after it not run; nothing failed.
        const QString report = file("r.xml");
        const auto counts =
            QRegularExpression("<testsuite [^>]*tests=\"4\" failures=\"0\" errors=\"1\" skipped=\"([23])\"")
                .match(report);
        QVERIFY2(counts.hasMatch(), qPrintable(report));
        QVERIFY2(out_.contains(QStringLiteral("4 steps: %1 passed, 0 failed, 1 in error, %2 not run")
                                   .arg(3 - counts.captured(1).toInt())
                                   .arg(counts.captured(1))),
                 qPrintable(out_));
        return;
    }
    if (fault == "full") {
        QCOMPARE(rows("full.csv").size(), 1); // the header, and no part of a row
        QCOMPARE(configurations(), 2);        // module 1 (Set UID, Set Baud Rate), and module 2 not begun
        return;
    }
    if (fault == "eof" || fault == "report" || fault == "log" || fault == "garbled" || fault == "two") {
        QCOMPARE(configurations(), 0); // nothing reached the configuration address
        if (fault == "eof") {
            QVERIFY2(rows("eof.csv").value(1).contains(",-,") && rows("eof.csv").size() == 2,
                     qPrintable(file("eof.csv")));
        }
        return;
    }
    // The row says how far the module got, and no module is left selected or configuring.
    const QStringList row = rows("s.csv").value(1).split(',');
    QVERIFY2(row.value(3).startsWith("\"interrupted "), qPrintable(row.join(',')));
    QCOMPARE(row.last() == "-" ? 0 : row.last().split("; ").size(), configurations());
    QVERIFY(!bus_->bus.modules()[0].selected && !bus_->bus.modules()[0].configuring);
    // Resumed, the module is finished and checked, wherever its configuration stopped.
    args.replace(args.indexOf("--log"), "--resume");
    QCOMPARE(run(args), 0);
    const sim::ModuleSettings& module = bus_->bus.modules()[0].settings;
    QVERIFY(module.address == 120 && module.lineSpeed == 4800 && module.defaultScreen[16] == 'B' &&
            module.bitmaps[63] == 0);
    QVERIFY2(rows("s.csv").size() == 3 && rows("s.csv")[2].contains(",120,4800,ok,"),
             qPrintable(file("s.csv")));
}

// This test is the controller of a bus, writing through the virtual modules' link what a
// controller and (as if) another module would; trivexctl hears it through their tap, listening
// only. Both sides are told apart and every fault is marked; nothing reaches the tap; the capture
// reads back as it was heard, and Wireshark with the shipped dissector gives, packet by packet,
// the same time, gap, direction, meaning and flags.
void tst_ctl::listeningHearsBothSidesAndWiresharkReadsItAlike() {
    startBus({"101", "102", "102"}); // two at 102 garble each other's acknowledge
    sim::TapPty tap;
    QString error;
    QVERIFY2(tap.open(folder_.filePath("tap"), &error), qPrintable(error));
    connect(&bus_->pty, &sim::BusPort::onLine, &tap, &sim::TapPty::pass);
    const int controller =
        ::open(qPrintable(folder_.filePath("bus")), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(controller >= 0);
    termios raw{};
    ::tcgetattr(controller, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(controller, TCSANOW, &raw);
    // What the controller writes, and how many frames have been heard once it is answered.
    const std::vector<std::pair<const char*, int>> steps = {
        {"EF 65", 2},  {"FE 06", 3},           {"48 69", 4}, {"FE 0E", 6},        {"EA", 7},
        {"EF 70", 8},  {"EF 66", 10},          {"EA", 11},   {"EF 67 EE 68", 13}, {"EA", 14},
        {"EF 65", 16}, {"EF 64 FE 1E EA", 19}, {"FE 99", 20}};
    Hooks hooks;
    bool driven = false;
    hooks.whileRunning = [&](QProcess& ctl) {
        if (!QTest::qWaitFor([&] { return err_.contains("listening on"); }, 20000)) {
            return;
        }
        for (const auto& [bytes, frames] : steps) {
            const std::string wire = test::hex(bytes);
            if (::write(controller, wire.data(), wire.size()) != static_cast<ssize_t>(wire.size()) ||
                !QTest::qWaitFor([&, frames = frames] { return out_.count('\n') >= frames; }, 20000)) {
                return;
            }
        }
        driven = true;
        ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
    };
    const int status = run(
        {"--port", folder_.filePath("tap"), "--json", "monitor", "--listen-only", "--capture", "bus.pcapng"},
        hooks);
    ::close(controller);
    QVERIFY2(driven, qPrintable(out_ + err_));
    QCOMPARE(status, 0);
    QCOMPARE(tap.taken(), 0);
    const QStringList heard =
        out_.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^\\{\"bytes\""));
    QCOMPARE(heard.size(), steps.back().second);
    QSet<QString> directions;
    QStringList flags;
    for (const QString& line : heard) {
        const QJsonObject frame = QJsonDocument::fromJson(line.toUtf8()).object();
        directions << frame["direction"].toString();
        for (const QJsonValue flag : frame["flags"].toArray()) {
            flags << flag.toString();
        }
    }
    QCOMPARE(directions, (QSet<QString>{"controller", "module"}));
    for (const char* flag :
         {"no acknowledge within the reply window", "garbled acknowledge: two modules answered",
          "acknowledge from another address than the one called (103)",
          "configuration command while module 101 is selected", "bytes that fit no frame"}) {
        QVERIFY2(flags.join('\n').contains(flag), flag);
    }

    // The capture, read back, is what was heard.
    QCOMPARE(run({"--json", "decode", "bus.pcapng"}), 0);
    QCOMPARE(out_.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^\\{\"bytes\"")), heard);

    QProcess tshark;
    tshark.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    tshark.start("tshark", {"-X",
                            "lua_script:" TRIVEX_SOURCE_DIR "/data/wireshark/trivex.lua",
                            "-2",
                            "-r",
                            folder_.filePath("bus.pcapng"),
                            "-T",
                            "fields",
                            "-E",
                            "separator=/t",
                            "-E",
                            "occurrence=a",
                            "-E",
                            "aggregator=|",
                            "-e",
                            "frame.time_epoch",
                            "-e",
                            "frame.time_delta",
                            "-e",
                            "trivex.direction",
                            "-e",
                            "trivex.meaning",
                            "-e",
                            "trivex.flag"});
    QVERIFY2(tshark.waitForFinished(60000) && tshark.exitCode() == 0,
             qPrintable("tshark (scripts/setup installs it): " + tshark.errorString() +
                        tshark.readAllStandardError()));
    const QStringList packets =
        QString::fromUtf8(tshark.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(packets.size(), heard.size());
    for (int i = 0; i < heard.size(); ++i) {
        const QJsonObject frame = QJsonDocument::fromJson(heard[i].toUtf8()).object();
        const QStringList fields = packets[i].split('\t');
        QCOMPARE(fields.size(), 5);
        const qint64 micros = qRound64(fields[0].toDouble() * 1e6);
        QCOMPARE(micros / 1000,
                 static_cast<qint64>(frame["micros"].toDouble()) / 1000); // a double holds ms exactly
        QCOMPARE(fields[0].section('.', 1).left(6), frame["time"].toString().section('.', 1).left(6));
        QCOMPARE(qRound64(fields[1].toDouble() * 1e6), qRound64(frame["gap_ms"].toDouble() * 1000));
        QCOMPARE(fields[2], frame["direction"].toString());
        QCOMPARE(fields[3], frame["meaning"].toString());
        QStringList expected;
        for (const QJsonValue flag : frame["flags"].toArray()) {
            expected << flag.toString();
        }
        QCOMPARE(fields[4], expected.join('|'));
    }
}

QTEST_GUILESS_MAIN(tst_ctl)
#include "tst_ctl.moc"
