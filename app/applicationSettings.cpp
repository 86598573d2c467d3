/*
 * Resets, loads and stores the program's settings on top of the framework's own settings record. A
 * load puts the defaults back first and then lets the file override them, so a configuration name
 * left by an earlier load cannot survive one. The common values go through the inherited attribute
 * calls, the configuration name through a child element of its own.
 */
#include "app/applicationSettings.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

void modelsBuilderSettingsDescriptor::openFromXML(const xmlElement& element)
{
    defaultConfigurationName = element.getAttributeValueW("DefaultConfigurationName");
    if (defaultConfigurationName.empty())
        defaultConfigurationName = u"Default";
}

void modelsBuilderSettingsDescriptor::saveToXML(xmlElement& element) const
{
    element.setAttribute("DefaultConfigurationName", defaultConfigurationName);
}

applicationSettings::applicationSettings()
{
    modelsBuilder.defaultConfigurationName = u"Default";
    applicationSettingsInterface::setDefaultValue();
    languageIndex = 0;
    ulongValue = 0u;
    volatileFlag = false;
}

// Leaves modelsBuilder alone: the configuration name keeps its value here, which is why
// openFromXMLFile resets it separately.
void applicationSettings::setDefaultValue()
{
    applicationSettingsInterface::setDefaultValue();
    languageIndex = 0;
    ulongValue = 0u;
    setDefaultVolatileValue();
}

void applicationSettings::setDefaultVolatileValue()
{
    applicationSettingsInterface::setDefaultVolatileValue();
    volatileFlag = false;
}

void applicationSettings::onNew()
{
    setDefaultVolatileValue();
}

bool applicationSettings::openFromXMLFile(const NUX::wstring& path)
{
    setDefaultValue();
    modelsBuilder.defaultConfigurationName = u"Default";
    xmlDocument document;
    // After a failed read the defaults set above stay in force; the values held before the call
    // are already gone.
    if (!document.readFromFile(path))
        return false;
    xmlElement* root = document.findNode("settings");
    if (root == nullptr) {
        setDefaultValue();
        return false;
    }
    readCommonAttribs(root);
    // The element is optional: without it the name stays "Default" and the load still succeeds.
    if (const xmlElement* builder = root->findNode("modelsBuilderSettingsDescriptor"))
        modelsBuilder.openFromXML(*builder);
    return true;
}

bool applicationSettings::saveToXMLFile(const NUX::wstring& path) const
{
    xmlDocument document;
    NUX::IO::XML::xmlComment("Settings").connect(&document, true);
    NUX::IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    xmlElement root("settings");
    writeCommonAttribs(&root);
    xmlElement builder("modelsBuilderSettingsDescriptor");
    modelsBuilder.saveToXML(builder);
    builder.connect(&root, true);
    root.connect(&document, true);
    return document.writeToFile(path);
}
