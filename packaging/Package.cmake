# The Debian packages, built by cpack from an already built tree (scripts/package, and the
# packaging tests on the test build):
#   velorix        the program, its menu entry, user service, man page and examples
#   velorix-tools  the stand-in web panel and the demo shop generator, never in `velorix`
# Install rules outside these two components go into neither package.

set(VELORIX_PACKAGE_MAINTAINER "Velorix <suporte@velorix.com.br>" CACHE STRING
    "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velorix)
set(CPACK_PACKAGE_CONTACT "${VELORIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Not stripped at install: the debug symbols package below takes the symbols out of the programs
# (objcopy --only-keep-debug) and strips them itself.
set(CPACK_STRIP_FILES OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL velorix tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELORIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The symbols stripped from the programs go into velorix-dbgsym and velorix-tools-dbgsym (.ddeb,
# as Debian's own builds make them), so a core dump from a shop can be read.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_VELORIX_PACKAGE_NAME velorix)
# The linked libraries (libcurl, libmariadb, the Firebird client, Qt) come from dpkg-shlibdeps.
# The ERP database is opened through Qt's Firebird driver, a plugin loaded at run time, which
# shlibdeps cannot see. The web panel's certificate is checked against the system's trust store.
set(CPACK_DEBIAN_VELORIX_PACKAGE_DEPENDS "libqt6sql6-ibase, ca-certificates")
# The order alert sound: the first of paplay, pw-play, aplay found.
set(CPACK_DEBIAN_VELORIX_PACKAGE_RECOMMENDS "pulseaudio-utils | pipewire-bin | alsa-utils")
# A local database file (Banco.ini with IP empty) opens on the embedded engine.
set(CPACK_DEBIAN_VELORIX_PACKAGE_SUGGESTS "firebird3.0-server-core")
set(CPACK_DEBIAN_VELORIX_DESCRIPTION
"envia os dados do ERP da loja ao painel web
O Velorix fica na bandeja do sistema ao lado do ERP de frente de caixa da
loja. Ele lê o banco Firebird do ERP, somente para leitura, transforma os
dados em números de vendas, caixas, contas a pagar e a receber e estoque e
os envia por HTTPS ao painel web onde o dono acompanha o negócio. Também
liga o ERP à loja virtual (banco MySQL/MariaDB): avisa com um som quando há
pedidos pendentes e envia o estoque.
Num computador sem área de trabalho ele roda como serviço do usuário:
systemctl --user enable --now velorix")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME velorix-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "velorix")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"ferramentas de teste e demonstração do Velorix
velorix-panel é um substituto local do painel web: responde como o painel e
guarda cada pedido que recebe. velorix-demo-db cria um banco do ERP com uma
loja de demonstração. Servem para testes e demonstrações; uma loja não
precisa delas.")

include(CPack)
