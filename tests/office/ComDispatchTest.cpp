// The COM backend against an automation server of ours (com/TestServer.cpp): conversions both ways,
// argument order, by-reference arguments, puts, returned objects and their references, errors,
// the running object table, the message filter, apartments, and the same calls in another process.

#include "office/ComDispatch.h"

#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "office/Exception.h"
#include "office/MemberTable.h"
#include "office/SystemOffice.h"
#include "support/ComServer.h"
#include "support/RecordingHost.h"
#include "support/RecordingServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#undef GetObject // <windows.h> names GetObjectW so; the layer's GetObject is meant

#include <array>
#include <string>
#include <thread>

namespace pelmatic::office {
namespace {

constexpr auto Call = InvokeKind::Method;
constexpr auto Get = InvokeKind::PropertyGet;
constexpr auto Put = InvokeKind::PropertyPut;

enum : DispId {
    Describe = 1, Twice, Child, Id, IdOf, Fail, Value, Link, Busy, Kind, Process, Live, EndProcess, Wrap, RefuseFor
};

/// True under Wine (its ntdll says its version).
bool UnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

/// Registers the test server beside this program once for the run.
class ComDispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wchar_t exe[MAX_PATH];
        ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring dll(exe);
        dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"pelmatic_test_server.dll";
        HMODULE module = ::LoadLibraryW(dll.c_str());
        ASSERT_NE(module, nullptr) << "pelmatic_test_server.dll beside the tests";
        auto reg = reinterpret_cast<HRESULT(__stdcall*)()>(
            reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }

    void SetUp() override
    {
        root = CreateComObject("Pelmatic.TestServer");
        ASSERT_NE(root, nullptr);
    }

    Variant Do(DispId id, InvokeKind kind, std::vector<Variant> args = {}) { return root->Invoke(id, kind, args); }
    std::string Described(std::vector<Variant> args) { return Do(Describe, Call, std::move(args)).asString(); }

    std::shared_ptr<Dispatch> root;
};

TEST_F(ComDispatchTest, ArgumentsGoLastFirstAsTheVariantKindsOfAutomation)
{
    // rgvarg lists the last argument first; Bool is VARIANT_TRUE (-1), Missing VT_ERROR 0x80020004.
    EXPECT_EQ(Described({Variant::I4(-7), Variant::UI4(4000000000u), Variant::R4(1.5f), Variant::R8(0.1),
                         Variant::Bool(true), Variant::Bool(false), Variant::Missing(), Variant::Date(45000.5),
                         Variant::Error(0x800A07FA), Variant(), Variant::String("A1")}),
              "method | BSTR 2:A1 | EMPTY | ERROR 0x800A07FA | DATE 45000.5 | ERROR 0x80020004 | BOOL 0 | BOOL -1 | "
              "R8 0.10000000000000001 | R4 1.5 | UI4 4000000000 | I4 -7");
}

TEST_F(ComDispatchTest, TextsTravelAsUtf16BothWays)
{
    struct Case {
        std::string utf8;
        unsigned units;
    };
    const Case cases[] = {
        {"", 0},
        {"Периодные значения напряжения", 29},
        {"«Протокол» — №5", 15},
        {"ёЁ€", 3},
        {"\xF0\x9F\x93\x88 chart", 8}, // a letter outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Described({Variant::String(c.utf8)}), "method | BSTR " + std::to_string(c.units) + ":" + c.utf8);
        Variant text = Variant::String(c.utf8);
        std::vector<Variant> args{Variant::Ref(text)};
        root->Invoke(Twice, Call, args);
        EXPECT_EQ(text, Variant::String(c.utf8 + c.utf8));
    }
}

TEST_F(ComDispatchTest, ByReferenceArgumentsAreWrittenBack)
{
    Variant number = Variant::I4(21);
    Variant flag = Variant::Bool(true);
    std::vector<Variant> one{Variant::Ref(number)};
    root->Invoke(Twice, Call, one);
    EXPECT_EQ(number, Variant::I4(42));
    std::vector<Variant> two{Variant::Ref(flag)};
    root->Invoke(Twice, Call, two);
    EXPECT_EQ(flag, Variant::Bool(false));
    // The server sees VT_BYREF|VT_VARIANT around the value.
    Variant missing = Variant::Missing();
    EXPECT_EQ(Described({Variant::I4(1), Variant::Ref(missing)}), "method | BYREF ERROR 0x80020004 | I4 1");
}

TEST_F(ComDispatchTest, PutsNameDispidPropertyPutAndObjectsFallBackToPutRef)
{
    Do(Value, Put, {Variant::R8(2.5)});
    EXPECT_EQ(Do(Value, Get), Variant::R8(2.5));
    // An object put goes as PROPERTYPUT first (as Office's type libraries declare Series.Values) ...
    auto child = Do(Child, Get).objectOrNull();
    ASSERT_NE(child, nullptr);
    const auto childId = child->Invoke(Id, Get, {}).asI4();
    Do(Value, Put, {Variant::Object(child)});
    EXPECT_EQ(Do(IdOf, Call, {Do(Value, Get)}), Variant::I4(childId));
    // ... and as PROPERTYPUTREF to a server that takes objects only by reference.
    Do(Link, Put, {Variant::Object(child)});
    EXPECT_EQ(Do(IdOf, Call, {Do(Link, Get)}), Variant::I4(childId));
    // A plain value is never retried as a reference.
    EXPECT_THROW(Do(Link, Put, {Variant::I4(1)}), AutomationError);
}

TEST_F(ComDispatchTest, ReturnedObjectsAreUsableAndReleasedWithTheirDriver)
{
    const auto before = Do(Live, Get).asI4();
    {
        DispatchDriver parent(root, nullptr);
        DispatchDriver child = parent.GetObject("Child", Child, Get);
        DispatchDriver grandchild = child.GetObject("Child", Child, Get);
        EXPECT_EQ(Do(Live, Get).asI4(), before + 2);
        // An object handed back reaches the server as itself.
        EXPECT_EQ(parent.invoke(IdOf, Call, grandchild), grandchild.invoke(Id, Get));
        child.ReleaseDispatch();
        EXPECT_EQ(Do(Live, Get).asI4(), before + 1);
    }
    EXPECT_EQ(Do(Live, Get).asI4(), before);
    // A null object comes back as a null VT_DISPATCH: the GetObject pattern names the type.
    DispatchDriver parent(root, nullptr);
    try {
        std::vector<Variant> args{Variant::I4(5)};
        (void)parent.GetObjectHelper("Series", Kind, Call, args);
        FAIL() << "no exception";
    } catch (const CStringException& error) {
        EXPECT_EQ(error.GetErrorMessage(), "Не удалось получить объект \"Series\".");
    }
}

TEST_F(ComDispatchTest, ResultKindsBecomeTheProductsVariants)
{
    struct Case {
        int selector;
        Variant expected;
    };
    const Case cases[] = {{0, Variant()},        {1, Variant::I4(-7)},     {2, Variant::R8(1.2345)},
                          {3, Variant()},        {4, Variant::Bool(true)}, {5, Variant::Object(nullptr)},
                          {8, Variant::I4(200)}, {9, Variant::R4(0.1f)}};
    for (const auto& c : cases)
        EXPECT_EQ(Do(Kind, Call, {Variant::I4(c.selector)}), c.expected) << c.selector;
    // An IUnknown that is an automation object is one; an array is refused, not read as nothing.
    auto unknown = Do(Kind, Call, {Variant::I4(6)}).objectOrNull();
    ASSERT_NE(unknown, nullptr);
    EXPECT_GT(unknown->Invoke(Id, Get, {}).asI4(), 0);
    try {
        Do(Kind, Call, {Variant::I4(7)});
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(error.code(), DispTypeMismatch);
    }
}

TEST_F(ComDispatchTest, ServerErrorsCarryTheirCodeSourceAndDescription)
{
    const std::string excel = "Невозможно получить свойство Open класса Workbooks";
    try {
        Do(Fail, Call, {Variant::I4(static_cast<std::int32_t>(0x800A03ECu)), Variant::String(excel)});
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(static_cast<std::uint32_t>(error.code()), 0x800A03ECu);
        EXPECT_EQ(error.source(), "Pelmatic.TestServer");
        EXPECT_EQ(error.description(), excel);
    }
    // The deferred fill-in is asked for the description.
    try {
        Do(Fail, Call, {Variant::I4(1), Variant::String("x"), Variant::Bool(true)});
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(error.description(), "Описание, заполненное позже");
    }
    // Through a driver: the layer's automation exception with the server's text.
    testsupport::RecordingHost host;
    DispatchDriver driver(root, &host);
    try {
        driver.invoke(Fail, Call, 5, excel);
        FAIL() << "no exception";
    } catch (const DispatchException& error) {
        EXPECT_EQ(error.GetErrorMessage(), excel);
        EXPECT_EQ(error.m_scError, 5);
    }
    // HRESULTs without EXCEPINFO: the code, a text, the argument named where the server names one.
    const std::pair<DispId, std::int32_t> plain[] = {{99, DispMemberNotFound}, {Busy, CallRejected}};
    for (const auto& [member, code] : plain) {
        try {
            Do(member, Call);
            FAIL() << member;
        } catch (const AutomationError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_FALSE(error.description().empty());
        }
    }
    try {
        Do(IdOf, Call, {Variant::I4(3)});
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(error.code(), DispTypeMismatch);
        EXPECT_THAT(error.description(), ::testing::HasSubstr("(аргумент 1)"));
    }
}

TEST_F(ComDispatchTest, BusyServerIsReportedAfterTheRetryLimit)
{
    try {
        Do(Busy, Call);
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(error.description(), CallRejectedText());
        EXPECT_THAT(error.description(), ::testing::HasSubstr("30 с"));
    }
    // The filter's policy: "retry later" is retried, quickly at first, until the limit; a refusal never.
    struct Case {
        unsigned long type, elapsed;
        long delay;
    };
    const Case cases[] = {{SERVERCALL_RETRYLATER, 0, 100},    {SERVERCALL_RETRYLATER, 999, 100},
                          {SERVERCALL_RETRYLATER, 1000, 250}, {SERVERCALL_RETRYLATER, 29999, 250},
                          {SERVERCALL_RETRYLATER, 30000, -1}, {SERVERCALL_REJECTED, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ComApartment::RetryDelay(c.type, c.elapsed, 30000), c.delay) << c.type << " " << c.elapsed;
}

TEST_F(ComDispatchTest, ObjectsStayInTheirApartment)
{
    // Another thread neither calls this thread's object nor joins a multithreaded apartment's rules.
    std::string wrongThread;
    bool readyInMta = true;
    std::thread([&] {
        try {
            std::vector<Variant> none;
            root->Invoke(Id, Get, none);
        } catch (const AutomationError& error) {
            wrongThread = error.code() == WrongThread ? "refused" : error.description();
        }
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        readyInMta = ComApartment().ready();
        ::CoUninitialize();
    }).join();
    EXPECT_EQ(wrongThread, "refused");
    EXPECT_FALSE(readyInMta);
    // A new job thread gets its own apartment and its own objects.
    long id = 0;
    std::thread([&] {
        const ComApartment apartment;
        if (auto object = CreateComObject("Pelmatic.TestServer")) {
            std::vector<Variant> none;
            id = object->Invoke(Id, Get, none).asI4();
        }
    }).join();
    EXPECT_GT(id, 0);
}

TEST_F(ComDispatchTest, WordFindTextsReachWordAsTyped)
{
    // Find.Execute's fifteen by-reference arguments: FindText first, ReplaceWith tenth.
    auto execute = [&](const std::string& findText, const std::string& replaceWith) {
        std::array<Variant, 15> values;
        values.fill(Variant::Bool(false));
        values[0] = Variant::String(findText);
        values[9] = Variant::String(replaceWith);
        std::vector<Variant> refs;
        for (auto& v : values)
            refs.push_back(Variant::Ref(v));
        const std::string seen = root->Invoke(word::FindExecute, Call, refs).asString();
        EXPECT_EQ(values[9], Variant::String(replaceWith)) << "the job's own text is not changed";
        return seen;
    };
    const std::string asIs = execute("<ChiefName>", "Иванов ^p 5^2");
    EXPECT_THAT(asIs, ::testing::HasSubstr("BYREF BSTR 13:Иванов ^p 5^2")) << "not Word's Find: sent as it is";
    root->Obtained("Find");
    const std::string seen = execute("<a^b>", "Иванов ^p 5^2");
    EXPECT_THAT(seen, ::testing::HasSubstr("BYREF BSTR 15:Иванов ^^p 5^^2"));
    EXPECT_THAT(seen, ::testing::EndsWith("BYREF BSTR 6:<a^^b>"));
    EXPECT_EQ(EscapeWordFindText("^^"), "^^^^");
    // Longer than Word takes: refused naming the placeholder, before Word sees it.
    EXPECT_NO_THROW(execute("<P>", std::string(255, 'x')));
    try {
        execute("<DeviceType>", std::string(200, 'x') + std::string(28, '^'));
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_THAT(error.description(), ::testing::HasSubstr("<DeviceType>"));
        EXPECT_THAT(error.description(), ::testing::HasSubstr("255"));
    }
}

TEST_F(ComDispatchTest, MemberIdsAreCheckedByName)
{
    // The server answers Range's Item as the table has it and Value wrongly; Excel's other names not at all.
    EXPECT_THAT(CheckMemberIds(*root, "Range"),
                ::testing::ElementsAre("Range.Value: 0x00000007, table 0x00000006", "Range.End: 0x80020006",
                                       "Range.Row: 0x80020006"));
    EXPECT_THAT(CheckMemberIds(*root, "Series"),
                ::testing::ElementsAre("Series.Values: 0x80020006", "Series.XValues: 0x80020006",
                                       "Series.Delete: 0x80020006"));
    EXPECT_TRUE(CheckMemberIds(*root, "NoSuchType").empty());
}

TEST_F(ComDispatchTest, RunningInstanceComesFromTheRunningObjectTable)
{
    EXPECT_EQ(GetActiveComObject("Pelmatic.TestServer"), nullptr);
    EXPECT_EQ(GetActiveComObject("Pelmatic.NoSuchServer"), nullptr);
    EXPECT_FALSE(ComServerRegistered("Pelmatic.NoSuchServer"));
    std::int32_t error = 0;
    EXPECT_EQ(CreateComObject("Pelmatic.NoSuchServer", &error), nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(error), 0x800401F3u); // CO_E_CLASSSTRING

    CLSID clsid;
    ASSERT_EQ(::CLSIDFromProgID(L"Pelmatic.TestServer", &clsid), S_OK);
    auto* com = dynamic_cast<ComDispatch*>(root.get());
    ASSERT_NE(com, nullptr);
    DWORD cookie = 0;
    ASSERT_EQ(::RegisterActiveObject(com->object(), clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    auto running = GetActiveComObject("Pelmatic.TestServer");
    ::RevokeActiveObject(cookie, nullptr);
    ASSERT_NE(running, nullptr);
    std::vector<Variant> none;
    EXPECT_EQ(running->Invoke(Id, Get, none), Do(Id, Get));
}

TEST_F(ComDispatchTest, AcquiringAttachesToTheRunningInstanceElseStartsOne)
{
    testsupport::RecordingHost host;
    {
        OfficeServers servers;
        RegisterComServer(servers, "Excel.Application", "Pelmatic.TestServer");
        auto started = AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
        EXPECT_TRUE(started.startedByJob);
        EXPECT_NE(started.application.invoke(Id, Get), Do(Id, Get));
    }
    CLSID clsid;
    ASSERT_EQ(::CLSIDFromProgID(L"Pelmatic.TestServer", &clsid), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(::RegisterActiveObject(dynamic_cast<ComDispatch&>(*root).object(), clsid, ACTIVEOBJECT_STRONG, &cookie),
              S_OK);
    {
        OfficeServers servers;
        RegisterComServer(servers, "Excel.Application", "Pelmatic.TestServer");
        auto running = AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
        EXPECT_FALSE(running.startedByJob);
        EXPECT_EQ(running.application.invoke(Id, Get), Do(Id, Get));
    }
    ::RevokeActiveObject(cookie, nullptr);
    // Not installed: the failure text. No Office here, so the system's servers are not registered.
    OfficeServers servers;
    RegisterComServer(servers, "Word.Application", "Pelmatic.NoSuchServer");
    try {
        AcquireOfficeApplication(servers, "Word.Application", "Не удалось запустить MSWord.", &host);
        FAIL() << "no exception";
    } catch (const CStringException& error) {
        EXPECT_EQ(error.GetErrorMessage(), "Не удалось запустить MSWord.");
    }
    const SystemOfficeThread thread;
    EXPECT_TRUE(thread.ready());
    EXPECT_EQ(SystemOfficeInstalled(), ComServerRegistered("Excel.Application") && ComServerRegistered("Word.Application"));
    OfficeServers system;
    EXPECT_EQ(RegisterSystemOffice(system, thread), SystemOfficeInstalled());
}

TEST_F(ComDispatchTest, TheSameCallsWorkInAnotherProcess)
{
    IDispatch* object = nullptr;
    CLSID clsid;
    ASSERT_EQ(::CLSIDFromProgID(L"Pelmatic.TestServer.Local", &clsid), S_OK);
    const HRESULT hr =
        ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    auto remote = std::make_shared<ComDispatch>(object);
    object->Release();
    // The surrogate holds the test's output pipes while it lives: it is ended however the test ends.
    struct EndSurrogate {
        std::shared_ptr<ComDispatch> remote;
        ~EndSurrogate()
        {
            try {
                std::vector<Variant> none;
                remote->Invoke(EndProcess, Call, none);
            } catch (...) {
            }
        }
    } end{remote};
    auto call = [&](DispId id, InvokeKind kind, std::vector<Variant> args = {}) {
        return remote->Invoke(id, kind, args);
    };
    EXPECT_NE(call(Process, Get).asI4(), static_cast<std::int32_t>(::GetCurrentProcessId()));
    EXPECT_EQ(call(Describe, Call, {Variant::String("Ж"), Variant::Bool(true), Variant::Missing()}).asString(),
              "method | ERROR 0x80020004 | BOOL -1 | BSTR 1:Ж");
    Variant number = Variant::I4(8);
    call(Twice, Call, {Variant::Ref(number)});
    EXPECT_EQ(number, Variant::I4(16));
    auto child = call(Child, Get).objectOrNull();
    ASSERT_NE(child, nullptr);
    std::vector<Variant> none;
    EXPECT_EQ(call(IdOf, Call, {Variant::Object(child)}), child->Invoke(Id, Get, none));
    try {
        call(Fail, Call, {Variant::I4(static_cast<std::int32_t>(0x800A03ECu)), Variant::String("Ошибка Excel")});
        FAIL() << "no exception";
    } catch (const AutomationError& error) {
        EXPECT_EQ(static_cast<std::uint32_t>(error.code()), 0x800A03ECu);
        EXPECT_EQ(error.description(), "Ошибка Excel");
    }
    child.reset();
}

TEST_F(ComDispatchTest, BusyServerInAnotherProcessIsRetriedForABoundedTimeThenReported)
{
    // A busy Office answers through its message filter: SERVERCALL_RETRYLATER while it cannot take a
    // call (the caller's filter retries), SERVERCALL_REJECTED for a call it refuses. The server here
    // answers so for a given time; the job thread's filter retries for 1.5 s.
    struct Outcome {
        std::string text;
        DWORD ms = 0;
    };
    Outcome refused, busyAWhile, busyTooLong;
    std::thread([&] {
        const ComApartment apartment(1500);
        CLSID clsid;
        IDispatch* object = nullptr;
        if (FAILED(::CLSIDFromProgID(L"Pelmatic.TestServer.Busy", &clsid)) ||
            FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(&object))))
            return;
        auto remote = std::make_shared<ComDispatch>(object);
        object->Release();
        const auto attempt = [&](std::int32_t answer, std::int32_t ms) {
            std::vector<Variant> refuse{Variant::I4(ms), Variant::I4(answer)};
            remote->Invoke(RefuseFor, Call, refuse);
            const DWORD start = ::GetTickCount();
            Outcome outcome;
            try {
                std::vector<Variant> none;
                remote->Invoke(Process, Get, none);
                outcome.text = "accepted";
            } catch (const AutomationError& error) {
                outcome.text = error.code() == CallRejected ? error.description() : "other: " + error.description();
            }
            outcome.ms = ::GetTickCount() - start;
            ::Sleep(static_cast<DWORD>(ms) > outcome.ms ? static_cast<DWORD>(ms) - outcome.ms + 100 : 100);
            return outcome;
        };
        refused = attempt(SERVERCALL_REJECTED, 300);
        busyAWhile = attempt(SERVERCALL_RETRYLATER, 600);
        busyTooLong = attempt(SERVERCALL_RETRYLATER, 2500);
        try {
            std::vector<Variant> none;
            remote->Invoke(EndProcess, Call, none); // the surrogate holds the test's output pipes
        } catch (...) {
        }
    }).join();
    // A refusal is reported at once, with the text that tells the user what to do.
    EXPECT_EQ(refused.text, CallRejectedText(1500));
    EXPECT_LT(refused.ms, 1000u);
    if (UnderWine())
        GTEST_SKIP() << "Wine 8 carries out a call its server's filter answers SERVERCALL_RETRYLATER at once "
                        "(\"retry call later not implemented\") and never asks the caller's filter: busy for "
                        "0.6 s gave \""
                     << busyAWhile.text << "\" after " << busyAWhile.ms << " ms, busy for 2.5 s \""
                     << busyTooLong.text << "\" after " << busyTooLong.ms << " ms";
    // Retried until the server takes it...
    EXPECT_EQ(busyAWhile.text, "accepted");
    EXPECT_GE(busyAWhile.ms, 550u);
    // ...but no longer than the limit, then reported.
    EXPECT_EQ(busyTooLong.text, CallRejectedText(1500));
    EXPECT_GE(busyTooLong.ms, 1500u);
    EXPECT_LT(busyTooLong.ms, 2500u);
}

TEST(ComThroughRecordingServer, ObjectsAndErrorsKeepTheirIdentityThroughCom)
{
    // The transport the job tests of this program use: a recorded object passed back is itself again.
    testsupport::RecordingServer server;
    testsupport::RecordingHost host;
    excel::Application excel{DispatchDriver(server.Start("Excel.Application"), &host)};
    auto workbook = excel.Workbooks().Add(Variant::Missing());
    auto sheet = workbook.Worksheets().Item(Variant::I4(1));
    auto range = sheet.Range(Variant::String("A1"), Variant::String("A40"));
    ASSERT_NE(dynamic_cast<ComDispatch*>(range.object().get()), nullptr);
    auto chart = sheet.ChartObjects(Variant::I4(1)).Chart();
    chart.SeriesCollection(Variant::I4(1)).SetValues(range);
    EXPECT_EQ(server.callStrings().back(), "put Series#1.Values(Obj Range#1)");
}

} // namespace
} // namespace pelmatic::office
