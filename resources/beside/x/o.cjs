/* Velmorin skin "Slate": calm blue-grey surfaces, one accent colour for what can be pressed. */

QWidget#Form1 {
    background-color: #eef1f5;
}

QPushButton {
    color: #ffffff;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4a78b8, stop: 1 #35609c);
    border: 1px solid #2b4f82;
    border-radius: 4px;
    padding: 2px 8px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #5a8ad0, stop: 1 #416fb0);
}

QPushButton:pressed {
    background-color: #2b4f82;
}

/* The focus ring inside a button is drawn in the button's text colour (white on the blue face). */

QPushButton:disabled {
    color: #dfe4ea;
    background-color: #a9b6c6;
    border-color: #98a6b8;
}

QGroupBox {
    background-color: #e4e9f0;
    border: 1px solid #b9c4d2;
    border-radius: 6px;
    margin-top: 10px;
    color: #24364f;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0 4px;
}

QFrame#Frame4 {
    background-color: #e4e9f0;
}

QRadioButton {
    color: #24364f;
    background-color: transparent;
}

QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #5a6b82;
    border-radius: 7px;
    background-color: #ffffff;
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #2f6db5, stop: 0.5 #2f6db5, stop: 0.6 #ffffff, stop: 1 #ffffff);
}

QRadioButton::indicator:disabled {
    border-color: #a7b1bf;
}

QCheckBox {
    color: #24364f;
    background-color: transparent;
}

QCheckBox::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #5a6b82;
    border-radius: 2px;
    background-color: #ffffff;
}

/* Checked: a square of the accent colour inside the box. */
QCheckBox::indicator:checked {
    width: 8px;
    height: 8px;
    padding: 2px;
    background-color: #2f6db5;
    background-clip: content;
}

QCheckBox::indicator:disabled {
    border-color: #a7b1bf;
}

QLineEdit {
    background-color: #ffffff;
    border: 1px solid #9fb0c5;
    border-radius: 3px;
    padding: 1px 4px;
    selection-background-color: #4a78b8;
}

/* Focus: a ring of #1f4f8f, at least 3:1 against the white inside, the surfaces around and the plain border. */
QLineEdit:focus {
    border: 2px solid #1f4f8f;
    padding: 0px 3px;
}

QLineEdit:disabled {
    background-color: #edf0f4;
    color: #8795a8;
}

QTreeWidget {
    background-color: #ffffff;
    alternate-background-color: #f4f7fb;
    border: 1px solid #b9c4d2;
    padding: 1px;
    selection-background-color: #4a78b8;
    selection-color: #ffffff;
}

QTreeWidget:focus {
    border: 2px solid #1f4f8f;
    padding: 0px;
}

QHeaderView::section {
    background-color: #dde4ed;
    color: #24364f;
    border: none;
    border-bottom: 1px solid #b9c4d2;
    padding: 2px 6px;
}

QProgressBar {
    background-color: #ffffff;
    border: 1px solid #9fb0c5;
    border-radius: 4px;
    text-align: center;
    color: #24364f;
}

QProgressBar::chunk {
    background-color: #6fa86a;
    border-radius: 3px;
}

QToolTip {
    color: #24364f;
    background-color: #fdfbe8;
    border: 1px solid #c9c29a;
}
