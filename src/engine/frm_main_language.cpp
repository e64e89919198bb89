// The engine's part of the language's caption file: texts that several
// windows and the engine itself use, read into the language tables.
#include "engine/frm_main.h"

#include "foundation/ini_values.h"
#include "foundation/resources.h"
#include "foundation/window_names.h"
#include "platform/log.h"
#include "platform/settings_file.h"

// Any false return leaves the tables untouched, except after an exception (see the catch). Two
// readers serve the same loaded file. The text lambda overwrites its target and empties it when
// the key is absent. TextByRule, used for the kept texts and the numbered key tables, leaves its
// target alone when the key is absent.
bool frmMain::LoadLanguage()
{
    const QString path = CaptionFilePath();  // found whatever its capitalisation
    if (gLanguage.isEmpty() || path.isEmpty())
        return false;
    try {
        SettingsFile file;
        file.FileName(path);
        // A file that does not load returns false before any table is written.
        if (!file.Load())
            return false;
        // The reader and both lambdas hold the file by reference, so they are used only inside
        // this block while the file lives.
        const IniReader reader(file);
        // value_or(QString()) turns a missing key into an empty string, so every target filled
        // through this lambda is replaced, never kept.
        const auto text = [&](const QString& section, const QString& key) {
            return file.GetValue(section, key).value_or(QString());
        };
        // The text starts empty for each call, so a missing key yields an empty text rather than
        // an earlier one. For example, message(kPanelWindowName, 3) reads the key Message3.
        const auto message = [&](const QString& section, int k) {
            QString out;  // missing or the number 0: no text
            reader.TextByRule(section, QStringLiteral("Message%1").arg(k), out);
            return out;
        };

        for (int k = 1; k <= kSlotCount; ++k)
            text(QStringLiteral("General"), QStringLiteral("Cam%1ID").arg(k));  // read, not used

        const QString general = QStringLiteral("General");
        const QString popup = QStringLiteral("PopupMenu");
        // Both the section and the target are references, so each entry writes straight into its
        // global. The local section strings general and popup outlive the arrays within this
        // block.
        struct Text {
            const QString& section;
            const char* key;
            QString& target;
        };
        // Texts taken as the pack has them: without the key the text is empty.
        const Text plain[] = {
            {kClientWindowName, "sklBrightness", gLangClientSkl[0]},
            {kClientWindowName, "sklContrast", gLangClientSkl[1]},
            {kClientWindowName, "sklHue", gLangClientSkl[2]},
            {kCombineWindowName, "Caption", gLangCombineCaption},
            {kScanWindowName, "Caption", gLangScanCaption},
            {kWebWindowName, "Caption", gLangWebCaption},
            {kPanelWindowName, "strModel", gLangModel},
            {kPanelWindowName, "strHWVER", gLangHWVER},
            {kPanelWindowName, "strFWVER", gLangFWVER},
            {kPanelWindowName, "strROMVER", gLangROMVER},
            {kPanelWindowName, "strMACADDR", gLangMACADDR},
            {kPanelWindowName, "strIPADDR", gLangIPADDR},
            {kPanelWindowName, "strName", gLangName},
            {kPanelWindowName, "strOffLine", gLangOffLine},
            {kPanelWindowName, "strOnLine", gLangOnLine},
            {general, "AppTitle", gAppTitle},
            {kClientWindowName, "strRec", gLangRec[0]},
            {kPanelWindowName, "strManualRec", gLangRec[1]},
            {kPanelWindowName, "strScheduleRec", gLangRec[2]},
            {kPanelWindowName, "strMotionRec", gLangRec[3]},
            {kClientWindowName, "Message1", gLangClientMsg[0]},
            {kClientWindowName, "Message2", gLangClientMsg[1]},
            {popup, "About", gLangPopup[0]},
            {popup, "Help", gLangPopup[1]},
            {popup, "FitWindow", gLangPopup[2]},
            {kPanelWindowName, "strEmpty", gLblEmpty},
        };
        // Each key is a Latin-1 literal turned into a QString for the lookup.
        for (const Text& t : plain)
            t.target = text(t.section, QString::fromLatin1(t.key));
        // The 1-based key numbers map to 0-based slots: Message1 to Message5 of the panel section
        // fill indices 0 to 4, so k = 5 writes index 4.
        for (int k = 1; k <= 5; ++k)
            gLangCtrlMsg[k - 1] = message(kPanelWindowName, k);
        // Message1 to Message3 of the engine section fill indices 0 to 2.
        for (int k = 1; k <= 3; ++k)
            gLangMainMsg[k - 1] = message(kEngineWindowName, k);

        // Texts a pack may leave out: TextByRule writes only a text that is
        // there, so without the key the built-in text stays.
        const Text kept[] = {
            {kPanelWindowName, "strReconnecting", gLangReconnecting},
            {kEngineWindowName, "strLogNotWritten", gLangLogNotWritten},
            {kEngineWindowName, "strSettingsNotSaved", gLangSettingsNotSaved},
            {kEngineWindowName, "strSettingsLostAtExit", gLangSettingsLostAtExit},
            {kEngineWindowName, "strStorageSkipped", gLangStorageSkipped},
            {kPanelWindowName, "strNotRecording", gLangNotRecording},
            {kPanelWindowName, "strNotRecordingCamera", gLangNotRecordingCamera},
            {kPanelWindowName, "strChoosePlayer", gLangChoosePlayer},
            {kEngineWindowName, "strNoSoundOutput", gLangNoSoundOutput},
            {kEngineWindowName, "strSoundLost", gLangSoundLost},
        };
        for (const Text& t : kept)
            reader.TextByRule(t.section, QString::fromLatin1(t.key), t.target);
        // Each key table is read in step with its target array, and one count constant bounds
        // both. A key absent from the pack keeps the built-in text at that index.
        for (size_t k = 0; k < kStorageTextCount; ++k)
            reader.TextByRule(kEngineWindowName, QString::fromLatin1(kStorageTextKeys[k]),
                              gLangStorage[k]);
        for (size_t k = 0; k < kWebQuestionCount; ++k)
            reader.TextByRule(kPanelWindowName, QString::fromLatin1(kWebQuestionKeys[k]),
                              gLangWebQuestion[k]);
        for (size_t k = 0; k < kMailCauseCount; ++k)
            reader.TextByRule(kEngineWindowName, QString::fromLatin1(kMailCauseKeys[k]),
                              gLangMailCause[k]);
        for (size_t k = 0; k < kResumedModeCount; ++k)
            reader.TextByRule(kEngineWindowName, QString::fromLatin1(kResumedModeKeys[k]),
                              gLangResumedMode[k]);
        // Event1 to Event17 fill indices 0 to 16 and are emptied when absent. EventWithCauses
        // drops an empty event text when it joins the causes.
        for (int k = 1; k <= 17; ++k)
            gLangEvent[k - 1] = text(kEngineWindowName, QStringLiteral("Event%1").arg(k));
        return true;
    } catch (...) {
        // The catch logs under the engine category with the method's name.
        LogCaught(lcEngine(), "frmMain::LoadLanguage");
        return false;  // what was read so far stays
    }
}
