// The licence dialog drawn with FLTK (license_dialog.h lays it out).
#pragma once

#include <string>

#include "frontend/register/license_dialog.h"

namespace frontend::startup {

// Shows the dialog for the licence file and waits for its answer: the accept
// button accepts; the reject button (the default: Enter), Escape and the
// close box reject.
LicenseAnswer ShowLicenseDialog(const RegisterProgram& program, const std::string& licenseFile);

}  // namespace frontend::startup
