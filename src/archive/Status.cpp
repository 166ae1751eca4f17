/*
 * Turns a status into the Russian sentence shown to the user. Known codes have fixed texts, and
 * others get a numbered message, extended by the system's own reason when there is one. The
 * overload with a path first checks whether a failure comes from the path naming something other
 * than a regular file, and otherwise falls back to the plain text.
 */
#include "archive/Status.h"

#include "archive/MappedFile.h"
#include "platform/FilePublish.h"
#include "platform/Paths.h"
#include "platform/SystemMessage.h"

#include <cstdio>
#include <cstring>

namespace pelmatic::archive {

std::string describe(Status status)
{
    switch (status) {
    case StatusOk:
        return "Успешно.";
    case ArchiveWrongBlockType:
        return "Неверный тип блока в архиве.";
    case ArchiveWrongBlockSize:
        return "Неверный размер блока в архиве.";
    case ArchiveDamaged:
        return "Архив испорчен.";
    case ArchiveChanged:
        return "Архив изменился во время чтения: прочитайте его снова, когда запись в него закончится.";
    case ErrorInvalidData:
        return "Размер файла не кратен 4 байтам.";
    case ErrorFileNotFound:
        return "Файл не найден.";
    case ErrorPathNotFound:
        return "Путь не найден: нет такой папки.";
    case ErrorAccessDenied:
        return "Доступ к файлу запрещён.";
    case ErrorSharingViolation:
        return "Файл заблокирован другой программой.";
    case ErrorNotRegularFile:
        return "Это не обычный файл.";
    case ErrorTooManyOpenFiles:
        return "Слишком много открытых файлов.";
    case ErrorNotEnoughMemory:
        return "Недостаточно памяти для чтения файла.";
    case ErrorDeviceNotReady:
        return "Устройство не готово.";
    case ErrorInvalidParameter:
        return "Файл нельзя отобразить в память.";
    case ErrorFilenameTooLong:
        return "Слишком длинное имя файла.";
    case ErrorFileTooLarge:
        return "Файл слишком велик.";
    case ErrorIoDevice:
        return "Ошибка ввода-вывода при чтении файла.";
    case ErrorCantResolveFilename:
        return "Не удаётся разрешить имя файла (слишком много символических ссылок).";
    default:
        break;
    }
    // The longest text, the hexadecimal one, takes 57 bytes in UTF-8 plus the terminator, as each
    // Cyrillic letter needs two; a longer wording needs a larger buffer.
    char text[64];
    // Codes above 0xFFFF are printed in hexadecimal and smaller ones in decimal: 1234 gives "код
    // 1234". When a reason follows, the final full stop is cut off and added again after it.
    if (status > 0xFFFF)
        std::snprintf(text, sizeof text, "Ошибка чтения файла (код 0x%08X).", static_cast<unsigned>(status));
    else
        std::snprintf(text, sizeof text, "Ошибка чтения файла (код %u).", static_cast<unsigned>(status));
    // Windows gives its own reason for its codes, in the system's language.
    if (const std::string reason = platform::SystemMessage(status); !reason.empty())
        return std::string(text, std::strlen(text) - 1) + ": " + reason + ".";
    return text;
}

std::string describe(Status status, const std::string& path)
{
    // Only these codes can stem from a folder, pipe or device, so other failures skip the extra
    // file system query. An empty kind means the path gave no such explanation.
    if (status == ErrorAccessDenied || status == ErrorNotRegularFile || status == ErrorDeviceNotReady ||
        status == ErrorGenFailure)
        if (const std::string kind = platform::NonRegularKindFollowing(platform::PathFromUtf8(path)); !kind.empty())
            return "Это " + kind + ", а не файл архива.";
    return describe(status);
}

} // namespace pelmatic::archive
