; The Windows installer of VARNO DURNEL, built by scripts/package.sh with Debian's makensis:
;
;   makensis -DVERSION=2.0.0 -DSTAGE=<folder> -DOUTFILE=<setup.exe> VarnoDurnel.nsi
;
; STAGE holds VarnoDurnel.dll (32-bit), VarnoDurnel-x64.dll (64-bit), README.txt, LICENSE.txt,
; the factory presets in Presets\VST3 (.vstpreset) and Presets\VST2 (.fxp), and bundles.nsh, which installs and removes the VST 3 bundles and CLAP files found in the build (none when
; no VST 3 build exists).
;
; The user picks the folder of each VST 2 plug-in; the defaults are the folder the host
; registered under HKLM\SOFTWARE\VST\VSTPluginsPath (in the 64-bit or the 32-bit registry view)
; or else Steinberg's usual one, C:\Program Files\Steinberg\VstPlugins for 64-bit hosts and
; C:\Program Files (x86)\Steinberg\VstPlugins for 32-bit hosts. VST 3 bundles go into the
; common VST 3 folder, C:\Program Files\Common Files\VST3, the factory .vstpreset files into
; the VST 3 preset folder of all users, C:\ProgramData\VST3 Presets\VARNO AUDIO\VARNO DURNEL.
; The uninstaller, the read-me, the licence and the factory .fxp files (Presets) stay in
; C:\Program Files\VARNO AUDIO\VARNO DURNEL.
;
; Silent install for administrators: setup.exe /S [/VST32=folder] [/VST64=folder] [/D=folder]
; (/D, the folder of the uninstaller, must come last). Silent removal: uninstall.exe /S

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "VARNO DURNEL"
!define VENDOR "VARNO AUDIO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VARNO DURNEL"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${VENDOR}\${PRODUCT}"
BrandingText "${VENDOR}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${VENDOR}. All rights reserved."
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Var Vst32
Var Vst64

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless64
!define MUI_DIRECTORYPAGE_VARIABLE $Vst64
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 64-bit VST 2 plug-in (VarnoDurnel-x64.dll) goes into the folder your 64-bit host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder (64-bit)"
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless32
!define MUI_DIRECTORYPAGE_VARIABLE $Vst32
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit VST 2 plug-in (VarnoDurnel.dll) goes into the folder your 32-bit host scans for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder (32-bit)"
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The registry view of the uninstall key and of the hosts' VST folder entry.
!macro NativeRegView
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

Section "VST 2 plug-in, 64-bit" Sec64
  SetOutPath "$Vst64"
  File "${STAGE}\VarnoDurnel-x64.dll"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder64" "$Vst64"
SectionEnd

Section "VST 2 plug-in, 32-bit" Sec32
  SetOutPath "$Vst32"
  File "${STAGE}\VarnoDurnel.dll"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder32" "$Vst32"
SectionEnd

!include "${STAGE}\bundles.nsh"

; The factory presets: VST 3 hosts list the .vstpreset files of the all-users preset folder;
; VST 2 hosts load an .fxp from wherever the user points them.
!define VST3_PRESETS "VST3 Presets\${VENDOR}\${PRODUCT}"
Section "Factory presets" SecPresets
  SetShellVarContext all
  SetOutPath "$APPDATA\${VST3_PRESETS}"
  File "${STAGE}\Presets\VST3\*.vstpreset"
  SetOutPath "$INSTDIR\Presets"
  File "${STAGE}\Presets\VST2\*.fxp"
  SetShellVarContext current
SectionEnd

Section "-Uninstaller"
  SetOutPath "$INSTDIR"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.varnoaudio.com"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec64} "VarnoDurnel-x64.dll, for 64-bit VST 2 hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec32} "VarnoDurnel.dll, for 32-bit VST 2 hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPresets} "Eight factory presets, as VST 3 presets and VST 2 .fxp files."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !insertmacro NativeRegView
  ReadRegStr $Vst64 HKLM "SOFTWARE\VST" "VSTPluginsPath"
  ${If} $Vst64 == ""
    StrCpy $Vst64 "$PROGRAMFILES64\Steinberg\VstPlugins"
  ${EndIf}
  SetRegView 32
  ReadRegStr $Vst32 HKLM "SOFTWARE\VST" "VSTPluginsPath"
  ${If} $Vst32 == ""
    StrCpy $Vst32 "$PROGRAMFILES32\Steinberg\VstPlugins"
  ${EndIf}
  !insertmacro NativeRegView
  ${IfNot} ${RunningX64}
    ; A 64-bit DLL is of no use on 32-bit Windows.
    !insertmacro UnselectSection ${Sec64}
    !insertmacro SetSectionFlag ${Sec64} ${SF_RO}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VST32=" $R1
  ${IfNot} ${Errors}
    StrCpy $Vst32 $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VST64=" $R1
  ${IfNot} ${Errors}
    StrCpy $Vst64 $R1
  ${EndIf}
FunctionEnd

Function SkipUnless64
  ${IfNot} ${SectionIsSelected} ${Sec64}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnless32
  ${IfNot} ${SectionIsSelected} ${Sec32}
    Abort
  ${EndIf}
FunctionEnd

; RMDir without /r removes a folder only when it is empty: the VST folders and their parents
; go only if nothing else is in them.
Section "Uninstall"
  !insertmacro NativeRegView
  ReadRegStr $Vst64 HKLM "${UNINSTALL_KEY}" "Vst2Folder64"
  ReadRegStr $Vst32 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
  ${If} $Vst64 != ""
    Delete "$Vst64\VarnoDurnel-x64.dll"
    RMDir "$Vst64"
    RMDir "$Vst64\.."
  ${EndIf}
  ${If} $Vst32 != ""
    Delete "$Vst32\VarnoDurnel.dll"
    RMDir "$Vst32"
    RMDir "$Vst32\.."
  ${EndIf}
  !insertmacro RemoveBundles
  SetShellVarContext all
  Delete "$APPDATA\${VST3_PRESETS}\*.vstpreset"
  RMDir "$APPDATA\${VST3_PRESETS}"
  RMDir "$APPDATA\${VST3_PRESETS}\.."
  RMDir "$APPDATA\${VST3_PRESETS}\..\.."
  SetShellVarContext current
  Delete "$INSTDIR\Presets\*.fxp"
  RMDir "$INSTDIR\Presets"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
SectionEnd

Function un.onInit
  !insertmacro NativeRegView
FunctionEnd
