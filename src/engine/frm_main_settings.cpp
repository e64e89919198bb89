// The engine's save of main.ini.
#include "engine/frm_main.h"

#include "foundation/settings.h"

bool frmMain::SaveAllSettings(QString* said)
{
    // A failed save leaves the previous main.ini whole; the settings stay in
    // memory and the next save tries again. The operator hears of it once,
    // and again at the end, where no next save follows.
    return SaveSettingsOrWarn(m_closing ? SaveRequest::Ending : SaveRequest::Program, said);
}
