/*
 * Both the buffer copy and the message box take their text from the virtual GetErrorMessage(), so
 * a derived exception supplies only that one function.
 */
#include "office/Exception.h"

#include "host/JobHost.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pelmatic::office {

bool Exception::GetErrorMessage(std::span<char> buffer) const
{
    // Keeps buffer.size() - 1 below from wrapping round to a huge length.
    if (buffer.empty())
        return false;
    const std::string text = GetErrorMessage();
    // A truncated text ends before the character it would cut, so that it stays valid UTF-8.
    const std::size_t length = text::PrefixLength(text, buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
    return true;
}

int Exception::ReportError(unsigned type, unsigned /*helpId*/) const
{
    if (!m_hWndOwner)
        return 0;
    return m_hWndOwner->ShowMessage(GetErrorMessage(), ErrorCaption, type);
}

std::string DispatchException::GetErrorMessage() const
{
    if (!m_strDescription.empty())
        return m_strDescription;
    // Holds "0x", eight digits and the zero; the unsigned cast prints a negative SCODE such as
    // -2147352572 as 0x80020004.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(m_scError));
    std::string text = m_strSource.empty() ? std::string("Ошибка автоматизации") : m_strSource;
    return text + ": " + code;
}

} // namespace pelmatic::office
