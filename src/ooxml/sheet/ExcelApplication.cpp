/*
 * Answers a script's late-bound calls on the Excel application and its workbook collection, with
 * nothing but in-memory state behind them. Both objects dispatch on a member id and a call kind,
 * and share one ExcelState that holds the open books, the session and the quit flag. Books enter
 * that state through Add or Open; those made by Add reach the session's output as .xlsx when
 * Visible is set to true. After Quit, both objects refuse further calls. The free functions below
 * check arguments and turn failures into automation errors.
 */
#include "platform/Paths.h"
#include "ooxml/WriteFailure.h"
#include "office/MemberTable.h"
#include "ooxml/sheet/ExcelServer.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "ooxml/sheet/XlsxFile.h"

#include <variant>

namespace pelmatic::ooxml::excel {
namespace {

using office::InvokeKind;
using office::Variant;
using office::VarType;
namespace member = office::excel;

/// Returns the path Workbooks.Open was given: surrounding double quotes (the shell's quoting of a
/// path with spaces) removed; on this system a Windows separator is read as '/' when the path as
/// given does not exist.
std::filesystem::path FileArgument(std::string text)
{
    // The length test leaves a lone quote alone, since it is both the first and the last character
    // of the text.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::filesystem::path path = platform::PathFromUtf8(text);
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined counts as not
    // existing. The slashed form is taken only when it exists; otherwise the path stays as given
    // and later messages name what the script wrote.
    if (!std::filesystem::exists(path, ec) && text.find('\\') != std::string::npos) {
        std::string slashed = text;
        for (char& c : slashed)
            if (c == '\\')
                c = '/';
        if (std::filesystem::exists(platform::PathFromUtf8(slashed), ec))
            path = platform::PathFromUtf8(slashed);
    }
    return path;
}

// The workbook collection. It keeps no list of its own: books go into the shared state, so
// separately obtained collection objects work on the same books.
class WorkbooksObject final : public office::Dispatch {
public:
    explicit WorkbooksObject(std::shared_ptr<ExcelState> state) : m_state(std::move(state)) {}

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        if (m_state->quit)
            Fail("Приложение Excel уже завершено.");
        if (id == member::WorkbooksAdd && kind == InvokeKind::Method)
            return Add(args);
        if (id == member::WorkbooksOpen && kind == InvokeKind::Method)
            return Open(args);
        NoMember("Workbooks", id, kind);
    }

private:
    Variant Add(std::span<Variant> args)
    {
        CheckArgCount(args, 1);
        if (!Arg(args, 0).isMissing())
            Fail("Встроенный Excel создаёт только пустые книги: шаблон не поддерживается.", office::DispTypeMismatch);
        auto book = std::make_shared<OpenBook>();
        book->created = true;
        // The counter is raised before use and belongs to the state, so successive new books get
        // different titles.
        book->title = "Книга" + std::to_string(++m_state->untitled);
        // At least one sheet is made even if the setting is below 1; a setting of 3 gives Лист1,
        // Лист2 and Лист3.
        const std::int32_t sheets = std::max<std::int32_t>(1, m_state->sheetsInNewWorkbook);
        for (std::int32_t i = 1; i <= sheets; ++i)
            book->book.AddSheet("Лист" + std::to_string(i));
        // The list takes its copy of the pointer before the move on the next line, which leaves
        // `book` null. The state and the returned object then share one OpenBook.
        m_state->books.push_back(book);
        return Variant::Object(MakeWorkbook(m_state, std::move(book)));
    }

    Variant Open(std::span<Variant> args)
    {
        // Up to 13 arguments are accepted, but only the first, the file name, is read.
        CheckArgCount(args, 13);
        const Variant name = Arg(args, 0);
        if (name.isMissing())
            Fail("Не указано имя файла.", office::DispParamNotFound);
        if (name.type() != VarType::BStr)
            Fail("Имя файла должно быть строкой.", office::DispTypeMismatch);
        const std::filesystem::path path = FileArgument(name.asString());
        auto book = std::make_shared<OpenBook>();
        try {
            std::unique_ptr<Workbook> read = ReadWorkbookFile(path);
            book->book = std::move(*read);
        } catch (const PackageError& e) {
            // A reason that starts with the path loses that prefix, because the message already
            // names the file: "dir/a.csv: reason" becomes "reason".
            std::string reason = e.what();
            const std::string prefix = path.string() + ": ";
            if (reason.starts_with(prefix))
                reason = reason.substr(prefix.size());
            std::error_code ec;
            if (!std::filesystem::exists(path, ec))
                Fail("Не удаётся найти файл «" + platform::Utf8FromPath(path) +
                     "\". Проверьте, правильно ли указаны имя и путь к файлу.");
            Fail("Не удаётся открыть файл «" + platform::Utf8FromPath(path) + "»: " + reason + ".");
        }
        // Reached only after a successful read, so a failed Open leaves the list of books
        // unchanged.
        book->title = path.filename().string();
        m_state->books.push_back(book);
        return Variant::Object(MakeWorkbook(m_state, std::move(book)));
    }

    std::shared_ptr<ExcelState> m_state;
};

// The root object a script holds. A known id used with the wrong call kind breaks out of the
// switch and ends in the same NoMember error as an unknown id.
class ApplicationObject final : public office::Dispatch {
public:
    explicit ApplicationObject(std::shared_ptr<ExcelState> state) : m_state(std::move(state)) {}

    ~ApplicationObject() override
    {
        // Releasing the application without Quit leaves Excel running with its workbooks; the built-in
        // server has nothing running, so unsaved workbooks are dropped either way.
    }

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        if (m_state->quit)
            Fail("Приложение Excel уже завершено.");
        switch (id) {
        case member::ApplicationWorkbooks:
            if (kind != InvokeKind::PropertyGet)
                break;
            CheckArgCount(args, 0);
            return Variant::Object(MakeWorkbooks(m_state));
        case member::ApplicationSheetsInNewWorkbook: {
            if (kind != InvokeKind::PropertyPut)
                break;
            CheckArgCount(args, 1);
            const std::int64_t n = IntegerArg(Arg(args, 0), "SheetsInNewWorkbook");
            if (n < 1 || n > 255)
                Fail("Число листов в новой книге должно быть от 1 до 255.");
            m_state->sheetsInNewWorkbook = static_cast<std::int32_t>(n);
            return {};
        }
        case member::ApplicationVisible: {
            if (kind != InvokeKind::PropertyPut)
                break;
            CheckArgCount(args, 1);
            const Variant v = Arg(args, 0);
            if (v.type() != VarType::Bool && v.type() != VarType::I4)
                Fail("Значение Visible должно быть логическим.", office::DispTypeMismatch);
            // Any nonzero value counts as true. The flag is stored before publishing, so it stays
            // set when publishing throws. Setting true again is harmless to books already written,
            // which are skipped.
            m_state->visible = v.asI4() != 0;
            if (m_state->visible)
                PublishCreatedBooks(*m_state);
            return {};
        }
        case member::ApplicationQuit:
            if (kind != InvokeKind::Method)
                break;
            CheckArgCount(args, 0);
            // Workbook objects the script still holds share these OpenBooks, so each is marked
            // closed before the list lets go of it. Nothing is written here.
            for (auto& book : m_state->books)
                book->closed = true;
            m_state->books.clear();
            m_state->quit = true;
            return {};
        default:
            break;
        }
        NoMember("Application", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
};

} // namespace

// Does not return. Callers rely on this: they go on without a return or an else after a failed
// check.
void Fail(const std::string& description, std::int32_t code)
{
    throw office::AutomationError(code, ServerName, description);
}

void NoMember(const char* object, office::DispId id, office::InvokeKind kind)
{
    const char* how = kind == InvokeKind::Method ? "метод" : kind == InvokeKind::PropertyGet ? "чтение свойства"
                                                                                              : "запись свойства";
    Fail(std::string("Объект ") + object + " не поддерживает " + how + " с идентификатором " + std::to_string(id) + ".",
         office::DispMemberNotFound);
}

// Checks only the upper limit; an argument left out is seen by the caller as Missing through Arg.
void CheckArgCount(std::span<Variant> args, std::size_t most)
{
    if (args.size() > most)
        Fail("Неверное число аргументов.", office::DispBadParamCount);
}

Variant Arg(std::span<Variant> args, std::size_t i)
{
    return i < args.size() ? args[i].deref() : Variant::Missing();
}

// Accepts floating-point values that hold a whole number: 3.0 gives 3, while 2.5 is refused
// because it truncates to 2.
std::int64_t IntegerArg(const Variant& v, const char* what)
{
    double d = 0;
    switch (v.type()) {
    case VarType::I4:
    case VarType::Bool:
        return v.asI4();
    case VarType::UI4:
        return v.asUI4();
    case VarType::R4:
        d = v.asR4();
        break;
    case VarType::R8:
        d = v.asR8();
        break;
    default:
        Fail(std::string("Аргумент ") + what + " должен быть числом.", office::DispTypeMismatch);
    }
    if (!(d == static_cast<double>(static_cast<std::int64_t>(d))) || d > 1e15 || d < -1e15)
        Fail(std::string("Аргумент ") + what + " должен быть целым числом.", office::DispTypeMismatch);
    return static_cast<std::int64_t>(d);
}

// Turns a script's 1-based index into a 0-based position: with a count of 3, index 3 gives 2,
// while 0 and 4 fail with DispBadIndex. `notFound` is the start of the message, and the index is
// appended to it.
std::size_t ItemPosition(const Variant& index, std::size_t count, const std::string& notFound)
{
    const std::int64_t i = IntegerArg(index, "Index");
    if (i < 1 || static_cast<std::uint64_t>(i) > count)
        Fail(notFound + std::to_string(i) + ".", DispBadIndex);
    return static_cast<std::size_t>(i - 1);
}

void PublishCreatedBooks(ExcelState& state)
{
    for (auto& book : state.books) {
        if (!book->created || book->written || book->closed)
            continue;
        // Checked inside the loop, so a missing output matters only when some book is waiting to
        // be written.
        if (!state.session || !state.session->output)
            Fail("Не задана папка для книг Excel.");
        const auto& sheets = book->book.Sheets();
        // A renamed book takes its file name from its first sheet, any other from its title.
        const std::string stem = book->renamed && !sheets.empty() ? sheets.front()->Name() : book->title;
        std::filesystem::path path;
        try {
            // Building the package and writing it share one try block, so either failure is
            // reported with the book's name. The bad_alloc handler must precede the one for
            // std::exception, its base class.
            path = state.session->output->Write(stem, ".xlsx", WriteXlsx(book->book).SaveToBytes());
        } catch (const std::bad_alloc&) {
            Fail("Не удаётся записать книгу «" + stem + "». Недостаточно памяти.");
        } catch (const std::exception& e) {
            Fail(WriteFailureText("Не удаётся записать книгу «" + stem + "»", e));
        }
        // Set only after the write succeeds. If a later book throws, those before it stay marked,
        // and the next attempt resumes with the unwritten ones.
        book->written = true;
        state.session->output->Published(path);
    }
}

std::shared_ptr<office::Dispatch> MakeWorkbooks(std::shared_ptr<ExcelState> state)
{
    return std::make_shared<WorkbooksObject>(std::move(state));
}

} // namespace pelmatic::ooxml::excel

namespace pelmatic::ooxml {

std::shared_ptr<office::Dispatch> CreateExcelApplication(std::shared_ptr<Session> session)
{
    // Each call makes a separate state, so applications share no books or quit flag, only the
    // session if given the same one. A null session is accepted here and reported once a book has
    // to be published.
    auto state = std::make_shared<excel::ExcelState>();
    state->session = std::move(session);
    return std::make_shared<excel::ApplicationObject>(std::move(state));
}

} // namespace pelmatic::ooxml
