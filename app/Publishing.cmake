# Saving and the access mode publish and show the agent's external address
# through publish/.
target_link_libraries(oxbrin_app PUBLIC oxbrin_publish)
