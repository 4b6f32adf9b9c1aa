# One options target carries the language level, warnings and defines for every target of the project.
add_library(zuvo_options INTERFACE)
target_compile_features(zuvo_options INTERFACE cxx_std_20)
target_compile_options(zuvo_options INTERFACE -Wall -Wextra)
target_compile_definitions(zuvo_options INTERFACE QT_NO_CAST_TO_ASCII QT_NO_FOREACH)
if(ZUVO_SANITIZE)
    target_compile_options(zuvo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
    target_link_options(zuvo_options INTERFACE -fsanitize=address,undefined)
endif()
