// The program's settings: the framework's settings record plus the
// models-builder record. Read from and written to the settings files
// ("settings" root element) next to the executable.
#pragma once

#include "framework_types/applicationSettingsInterface.h"

namespace NUX::IO::XML {
class xmlElement;
}

// Name of the default staging-limit configuration
// ("modelsBuilderSettingsDescriptor", attribute "DefaultConfigurationName").
class modelsBuilderSettingsDescriptor {
public:
    modelsBuilderSettingsDescriptor() = default;
    virtual ~modelsBuilderSettingsDescriptor() = default;
    modelsBuilderSettingsDescriptor(const modelsBuilderSettingsDescriptor&) = default;
    modelsBuilderSettingsDescriptor& operator=(const modelsBuilderSettingsDescriptor&) = default;

    // An empty or missing name becomes "Default".
    void openFromXML(const NUX::IO::XML::xmlElement& element);
    void saveToXML(NUX::IO::XML::xmlElement& element) const;

    NUX::wstring defaultConfigurationName = u"Default";
};

class applicationSettings : public applicationSettingsInterface {
public:
    applicationSettings();
    ~applicationSettings() override = default;

    // Built-in defaults (language 0), then the volatile values.
    void setDefaultValue() override;
    // The values that last one run only.
    void setDefaultVolatileValue() override;
    // Only the volatile values: stored settings survive a reset.
    void onNew() override;
    // Starts from the built-in defaults. True when the file was read and held
    // a "settings" element; without one the defaults are restored.
    bool openFromXMLFile(const NUX::wstring& path);
    // Writes the settings file; the XML writer's result.
    bool saveToXMLFile(const NUX::wstring& path) const;

    bool open(const NUX::wstring& path) override { return openFromXMLFile(path); }
    bool save(const NUX::wstring& path) override { return saveToXMLFile(path); }

    modelsBuilderSettingsDescriptor modelsBuilder;
    // Set by the "DEBUG" command-line switch; not stored in the file.
    bool debug = false;
    // A value of one run only; false after every reset.
    bool volatileFlag = false;
};
