# The message catalogues (gettext), text domain "pictra", from po/:
#   po/LINGUAS    the languages, one a line
#   po/POTFILES   the sources whose texts are marked (kit::Translate and its kin, Catalog.h)
#   po/pictra.pot the template extracted from them, po/LL.po one catalogue per language
# Every build compiles the catalogues into PICTRA_CATALOG_BUILD_DIR/LL/LC_MESSAGES/pictra.mo, where
# the programs of the build tree find them, and `cmake --install` puts them into
# CMAKE_INSTALL_LOCALEDIR. Two targets keep the sources up to date (they write into po/):
#   pictra-pot  extracts the template from the marked sources (xgettext)
#   pictra-po   merges the template into every catalogue (msgmerge); translate what it marks
# Included from src/CMakeLists.txt, which hands the folders to the kit (Catalog.cpp).
set(PICTRA_TEXT_DOMAIN pictra)
set(PICTRA_PO_DIR ${PROJECT_SOURCE_DIR}/po)
set(PICTRA_CATALOG_BUILD_DIR ${PROJECT_BINARY_DIR}/share/locale)
file(RELATIVE_PATH PICTRA_CATALOG_RELATIVE_DIR ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LOCALEDIR})
# The keywords that mark a text, as Catalog.h declares them.
set(PICTRA_XGETTEXT_KEYWORDS --keyword=Translate --keyword=TranslatePlural:1,2
  --keyword=TranslateInContext:1c,2 --keyword=TranslateLater)

find_program(PICTRA_MSGFMT msgfmt REQUIRED)
find_program(PICTRA_XGETTEXT xgettext)
find_program(PICTRA_MSGMERGE msgmerge)

file(STRINGS ${PICTRA_PO_DIR}/LINGUAS PICTRA_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PICTRA_PO_DIR}/LINGUAS)
set(_catalogues)
foreach(language ${PICTRA_LANGUAGES})
  set(_po ${PICTRA_PO_DIR}/${language}.po)
  set(_mo ${PICTRA_CATALOG_BUILD_DIR}/${language}/LC_MESSAGES/${PICTRA_TEXT_DOMAIN}.mo)
  # --check: the format directives and the header agree with the English texts.
  add_custom_command(OUTPUT ${_mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTRA_CATALOG_BUILD_DIR}/${language}/LC_MESSAGES
    COMMAND ${PICTRA_MSGFMT} --check --output-file=${_mo} ${_po}
    DEPENDS ${_po}
    COMMENT "Compiling the ${language} messages" VERBATIM)
  list(APPEND _catalogues ${_mo})
  install(FILES ${_mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(pictra_catalogues ALL DEPENDS ${_catalogues})

if(PICTRA_XGETTEXT)
  add_custom_target(pictra-pot
    COMMAND ${PICTRA_XGETTEXT} --language=C++ --from-code=UTF-8 ${PICTRA_XGETTEXT_KEYWORDS}
            --add-comments=TRANSLATORS: --add-location=file --sort-by-file
            --package-name=Pictra --package-version=${PROJECT_VERSION}
            --msgid-bugs-address=${PROJECT_HOMEPAGE_URL}
            --directory=${PROJECT_SOURCE_DIR} --files-from=${PICTRA_PO_DIR}/POTFILES
            --output=${PICTRA_PO_DIR}/${PICTRA_TEXT_DOMAIN}.pot
    COMMENT "Extracting the marked texts into po/${PICTRA_TEXT_DOMAIN}.pot" VERBATIM)
endif()
if(PICTRA_MSGMERGE)
  set(_merges)
  foreach(language ${PICTRA_LANGUAGES})
    list(APPEND _merges COMMAND ${PICTRA_MSGMERGE} --quiet --update --backup=none
      --add-location=file ${PICTRA_PO_DIR}/${language}.po ${PICTRA_PO_DIR}/${PICTRA_TEXT_DOMAIN}.pot)
  endforeach()
  add_custom_target(pictra-po ${_merges}
    COMMENT "Merging po/${PICTRA_TEXT_DOMAIN}.pot into every catalogue" VERBATIM)
endif()
