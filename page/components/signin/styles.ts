// Looks shared by the sign-in view's forms.
import type { JSX } from 'solid-js';

export const headingStyle: JSX.CSSProperties = { 'font-size': '20px', 'font-weight': 700, margin: 0 };

export const introStyle: JSX.CSSProperties = {
  'font-size': '13px',
  color: 'var(--color-fg-secondary)',
  margin: '4px 0 24px',
};

export const errorLineStyle: JSX.CSSProperties = { 'font-size': '12px', color: 'var(--color-red)', margin: '10px 0 0' };

export function addressFieldStyle(focused: boolean): JSX.CSSProperties {
  return {
    width: '100%',
    'box-sizing': 'border-box',
    padding: '12px 16px',
    background: 'var(--color-elevated)',
    border: `1px solid ${focused ? 'var(--color-teal)' : 'var(--color-border)'}`,
    'border-radius': '10px',
    'font-size': '14px',
    color: 'var(--color-fg)',
    outline: 'none',
  };
}

export function submitButtonStyle(busy: boolean): JSX.CSSProperties {
  return {
    width: '100%',
    'margin-top': '10px',
    padding: '12px 16px',
    background: 'var(--color-teal)',
    color: '#0f0f14',
    'font-size': '14px',
    'font-weight': 600,
    'border-radius': '10px',
    border: 'none',
    display: 'flex',
    'align-items': 'center',
    'justify-content': 'center',
    gap: '8px',
    cursor: busy ? 'default' : 'pointer',
    opacity: busy ? 0.7 : 1,
  };
}

export const textButtonStyle: JSX.CSSProperties = {
  'margin-top': '20px',
  'font-size': '12px',
  color: 'var(--color-fg-muted)',
  'text-decoration': 'underline',
  background: 'none',
  border: 'none',
  cursor: 'pointer',
};
