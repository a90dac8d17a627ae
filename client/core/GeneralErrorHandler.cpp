/*
 * Shows error texts in an error-icon prompt captioned with the application title; RunShowingErrors
 * catches nelvo::Error and std::exception, shows their text, and returns false instead.
 */
#include "GeneralErrorHandler.h"

#include "ApplicationTitle.h"
#include "NelvoError.h"
#include "Prompts.h"

#include <exception>

namespace nelvo {

void ShowGeneralError(const QString &text)
{
    prompts().message(applicationTitle(), text, Prompts::Icon::Error);
}

bool RunShowingErrors(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const Error &error) {
        ShowGeneralError(error.text());
    } catch (const std::exception &error) {
        ShowGeneralError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

} // namespace nelvo
