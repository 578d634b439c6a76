// placeholder until the terminal back end lands
